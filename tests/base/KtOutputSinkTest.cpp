#include "KtOutputSink.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "RecordingSink.h"

namespace {

// Messages reach the sink installed last; when its scope ends the one before it comes back,
// and with none installed they are dropped.
TEST(KtOutputSink, MessagesReachTheSinkInstalledLast) {
  KtOutputSink::Current().PrintLine("dropped\n");
  RecordingSink outer;
  KtOutputSink::Current().PrintLine("outer 1\n");
  {
    RecordingSink inner;
    KtOutputSink::Current().PrintWarning("inner\n");
    KtOutputSink::Current().ShowProgress({50, 5, 10});
    EXPECT_EQ("inner\n", inner.text);
    EXPECT_EQ("inner\n", inner.warnings);
    EXPECT_EQ(std::vector<uint32_t>{50}, inner.Percents());
  }
  KtOutputSink::Current().PrintLine("outer 2\n");
  EXPECT_EQ("outer 1\nouter 2\n", outer.text);
  EXPECT_EQ("", outer.warnings);
  EXPECT_TRUE(outer.progress.empty());
}

TEST(KtOutputSink, WithoutAnInstalledSinkNothingIsPrinted) {
  testing::internal::CaptureStdout();
  KtOutputSink::Current().PrintLine("line\n");
  KtOutputSink::Current().PrintWarning("warning\n");
  KtOutputSink::Current().ShowProgress({100, 1, 1});
  EXPECT_EQ("", testing::internal::GetCapturedStdout());
}

}  // namespace
