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

// On a terminal each line also tells the rate (MB/s, from the write's first progress) and the
// time left; a line is padded to the widest one before it, so that no longer one shows through;
// a line of text after an unfinished write blanks it first; 100 percent ends with a line break.
TEST(StdoutSink, OnATerminalProgressShowsTheRateAndTheTimeLeft) {
  double now = 0;
  StdoutSink sink(true, [&now] { return now; });
  testing::internal::CaptureStdout();
  sink.ShowProgress({1, 1000000, 100000000});
  now = 1;
  sink.ShowProgress({50, 50000000, 100000000});
  now = 2;
  sink.ShowProgress({51, 51000000, 100000000});
  sink.PrintLine("Writing MBR...\n");
  now = 10;
  sink.ShowProgress({10, 10000000, 100000000});  // another write: timed from here
  now = 12;
  sink.ShowProgress({100, 100000000, 100000000});
  sink.PrintLine("done!\n");
  const std::string pad29(29, ' ');
  EXPECT_EQ(
      "write 1%\r"
      "write 50% 49.0 MB/s 0:01 left\r"
      "write 51% 25.0 MB/s 0:02 left\r" +
          pad29 + "\rWriting MBR...\n" +
          "write 10%\r"
          "write 100% 45.0 MB/s 0:00 left\n"
          "done!\n",
      testing::internal::GetCapturedStdout());
}

// A long write shows hours; a write that starts over (fewer bytes done) is timed anew.
TEST(StdoutSink, OnATerminalLongWritesShowHours) {
  double now = 0;
  StdoutSink sink(true, [&now] { return now; });
  testing::internal::CaptureStdout();
  sink.ShowProgress({1, 1000000, 10000000000});
  now = 10;
  sink.ShowProgress({2, 2000000, 10000000000});  // 0.1 MB/s, 9,998 MB left
  sink.ShowProgress({1, 1000000, 10000000000});
  EXPECT_EQ("write 1%\rwrite 2% 0.1 MB/s 27:46:20 left\rwrite 1%" + std::string(23, ' ') + "\r",
            testing::internal::GetCapturedStdout());
}

}  // namespace
