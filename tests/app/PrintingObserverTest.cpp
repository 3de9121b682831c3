#include "PrintingObserver.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "LogFile.h"
#include "TempDir.h"

namespace {

// One card: its lines through the run's own report, as a run on -d prints them, with no
// prefix and no summary; phases the engine does not have print nothing.
TEST(PrintingObserver, OneCardPrintsThroughTheRunsReportWithoutPrefixOrSummary) {
  const std::unique_ptr<CardReport> report = CardReport::Make(false);
  PrintingObserver observer(false, {"a.img"}, false, *report, nullptr);
  testing::internal::CaptureStdout();
  observer.Start(0, 2);
  for (int phase = -1; phase <= 6; ++phase) {
    observer.Phase(0, phase);
  }
  observer.Failed(0, "the card is write-protected", true);
  observer.Finished(1, 0);
  EXPECT_EQ(
      "Writing LDT...\nWriting firmware...\nWriting MBR...\nWriting first FAT partition "
      "(internal)...\nWriting second FAT partition (extra)...\nWriting Extra Data ...\n"
      "Exception found: the card is write-protected\n",
      testing::internal::GetCapturedStdout());
}

// Several cards: each card's lines prefixed with its name, whatever the kind of line, and the
// summary line last, without a prefix.
TEST(PrintingObserver, SeveralCardsArePrefixedAndEndWithTheSummary) {
  const std::unique_ptr<CardReport> single = CardReport::Make(false);
  std::string text;
  PrintingObserver observer(
      false, {"a.img", "/dev/sdb"}, false, [&text](std::string_view piece) { text += piece; },
      *single, nullptr);
  observer.Phase(1, 1);
  observer.Output(0).PrintLine("a line of the libraries\n");
  observer.Done(1);
  observer.Failed(0, "cannot open a.img", true);
  observer.Failed(1, "", false);
  observer.Finished(2, 1);
  EXPECT_EQ(
      "/dev/sdb: Writing firmware...\n"
      "a.img: a line of the libraries\n"
      "/dev/sdb: done!\r\n"
      "/dev/sdb: \r\n"
      "a.img: Exception found: cannot open a.img\n"
      "/dev/sdb: Error: unexpected exception\n"
      "2 cards: 1 done, 1 failed\n",
      text);
}

// A record goes to the log as one line; without a log a record is dropped.
TEST(PrintingObserver, RecordsAreAppendedToTheLog) {
  const TempDir dir;
  const std::string path = dir.File("cards.log");
  const std::unique_ptr<CardReport> single = CardReport::Make(false);
  LogFile log(path);
  CardRecord record;
  record.device = "a.img";
  record.message = "cannot open a.img";
  PrintingObserver observer(false, {"a.img"}, false, *single, &log);
  observer.Record(0, record);
  PrintingObserver withoutLog(false, {"a.img"}, false, *single, nullptr);
  withoutLog.Record(0, record);
  std::ifstream file(path, std::ios::binary);
  const std::string contents{std::istreambuf_iterator<char>(file),
                             std::istreambuf_iterator<char>()};
  ASSERT_FALSE(contents.empty());
  EXPECT_EQ(contents.find('\n'), contents.size() - 1) << contents;
  EXPECT_NE(std::string::npos, contents.find(R"("device": "a.img")")) << contents;
  EXPECT_NE(std::string::npos, contents.find(R"("message": "cannot open a.img")")) << contents;
}

}  // namespace
