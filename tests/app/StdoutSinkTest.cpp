#include "StdoutSink.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The program's sink prints each message as it comes, in the order told: lines and warnings as
// they are, progress as "write N%" with a carriage return, so the next one overwrites it.
TEST(StdoutSink, PrintsEachMessageAsItComes) {
  StdoutSink sink;
  testing::internal::CaptureStdout();
  sink.PrintLine("Writing Extra Data ...\n");
  sink.ShowProgress({7, 70, 1000});
  sink.ShowProgress({100, 1000, 1000});
  sink.PrintWarning("Failed to unlock drive, closing anyway!\n");
  EXPECT_EQ(
      "Writing Extra Data ...\nwrite 7%\rwrite 100%\rFailed to unlock drive, closing anyway!\n",
      testing::internal::GetCapturedStdout());
}

}  // namespace
