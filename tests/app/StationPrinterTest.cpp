#include "StationPrinter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RecordingSink.h"

namespace {

KtSlotMedium Card(const std::string& node, const std::string& serial) {
  KtSlotMedium medium;
  medium.state = KtSlotMedium::State::kCard;
  medium.node = node;
  medium.bytes = 1u << 26;
  medium.serial = serial;
  return medium;
}

// Two cards' stories in two slots, as the station tells them.
void TellStories(StationPrinter& printer) {
  printer.Empty(0, KtSlotMedium{});
  printer.CardIn(0, 0, Card("/dev/sdc", "AB12"));
  printer.CardIn(1, 1, Card("/dev/sdd", ""));
  printer.Phase(0, 2);
  printer.ReadingBack(0, 0, 200);
  printer.ReadingBack(0, 100, 200);
  printer.Done(0);
  printer.CardEnded(0, 0, true);
  printer.Failed(1, "the card is write-protected", true);
  printer.CardEnded(1, 1, false);
  printer.CardOut(0);
  printer.Stopping(0);
  printer.Finished(2, 1);
}

// Away from a terminal, every event is one line prefixed with its slot's name; the run's lines
// as a run on several cards prints them; the summary of -cards last.
TEST(StationPrinter, AwayFromATerminalEachEventIsALineOfItsSlot) {
  std::string out;
  RecordingSink station;
  StationPrinter printer(
      false, {"/dev/by-path/a", "/dev/by-path/b"}, false,
      [&](std::string_view text) { out += text; }, station, nullptr);
  TellStories(printer);
  EXPECT_EQ(
      "/dev/by-path/a: card in: /dev/sdc, serial AB12\n"
      "/dev/by-path/b: card in: /dev/sdd\n"
      "/dev/by-path/a: Writing MBR...\n"
      "/dev/by-path/a: done!\r\n"
      "/dev/by-path/a: \r\n"
      "/dev/by-path/a: done: take the card out\n"
      "/dev/by-path/b: Exception found: the card is write-protected\n"
      "/dev/by-path/b: failed: the card is write-protected: take the card out\n"
      "/dev/by-path/a: card out\n"
      "stopping: waiting for 0 cards to finish (a second signal interrupts them)\n"
      "2 cards: 1 done, 1 failed\n",
      out);
}

// On a terminal the slots' lines below the rest say what each slot does, under the counts.
TEST(StationPrinter, OnATerminalEachSlotHasALineUnderTheCounts) {
  std::string out;
  RecordingSink station;
  StationPrinter printer(
      false, {"a", "b"}, true, [&](std::string_view text) { out += text; }, station, nullptr);
  TellStories(printer);
  // The last board drawn, then taken away for the summary; a line of a slot's is written
  // above the board, which is drawn again below it.
  const std::string last =
      "2 cards: 1 done, 1 failed, 0 writing\x1b[K\n"
      "a: done: take the card out, serial AB12\x1b[K\n"
      "b: failed: the card is write-protected: take the card out\x1b[K\n";
  const std::size_t board = out.rfind(last);
  ASSERT_NE(std::string::npos, board) << out;
  EXPECT_EQ(last + "\x1b[3A\r\x1b[J2 cards: 1 done, 1 failed\n", out.substr(board));
  EXPECT_NE(std::string::npos, out.find("\x1b[3A\r\x1b[Ja: card out\n" + last)) << out;
  EXPECT_NE(std::string::npos, out.find("a: card in: /dev/sdc, serial AB12\x1b[K")) << out;
  EXPECT_NE(std::string::npos, out.find("\x1b[2A\ra: Writing MBR...\x1b[K\x1b[2B\r")) << out;
  // The read-back's progress on the slot's line (away from a terminal it prints nothing).
  EXPECT_NE(std::string::npos, out.find("a: reading back 0%\x1b[K")) << out;
  EXPECT_NE(std::string::npos, out.find("a: reading back 50%\x1b[K")) << out;
}

// The read-back's progress is drawn again only when its whole percentage changes: a card read
// back in many small pieces does not flood the terminal.
TEST(StationPrinter, TheReadBacksProgressIsDrawnWhenItsPercentageChanges) {
  std::string out;
  RecordingSink station;
  StationPrinter printer(
      false, {"a"}, true, [&](std::string_view text) { out += text; }, station, nullptr);
  printer.CardIn(0, 0, Card("/dev/sdc", ""));
  printer.ReadingBack(0, 100, 200);
  const std::size_t drawn = out.size();
  printer.ReadingBack(0, 101, 200);
  EXPECT_EQ(drawn, out.size()) << out;
  printer.ReadingBack(0, 102, 200);
  EXPECT_NE(std::string::npos, out.find("a: reading back 51%", drawn)) << out;
}

}  // namespace
