// The output of a run on several cards: each card's lines prefixed with its name and written
// whole, whatever pieces they came in; progress only on a terminal, one line per card kept at
// the bottom and updated in place.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "CardConsole.h"

namespace {

TEST(CardConsole, EachLineIsPrefixedAndWrittenWhole) {
  std::vector<std::string> writes;
  CardConsole console({"/dev/sdb", "card.img"}, false,
                      [&](std::string_view text) { writes.emplace_back(text); });
  console.Text(0, "drive = /dev/sdb\nremovable = ");
  console.Text(1, "drive = card.img\n");
  console.Text(0, "yes\n");
  console.Progress(0, "write 50%", false);  // no progress away from a terminal
  console.Text(1, "done!\r\n\r\n");
  console.Text(0, "Exception found: interrupted");
  console.Finish();
  console.Line("2 cards: 1 done, 1 failed\n");
  EXPECT_EQ((std::vector<std::string>{
                "/dev/sdb: drive = /dev/sdb\n",
                "card.img: drive = card.img\n",
                "/dev/sdb: removable = yes\n",
                "card.img: done!\r\n",
                "card.img: \r\n",
                "/dev/sdb: Exception found: interrupted\n",
                "2 cards: 1 done, 1 failed\n",
            }),
            writes);
}

// Lines of cards written from threads of their own never mix within a line.
TEST(CardConsole, CardsWritingAtOnceNeverMixALine) {
  std::string out;
  CardConsole console({"a", "b", "c"}, false, [&](std::string_view text) { out += text; });
  std::vector<std::thread> cards;
  for (size_t card = 0; card < 3; ++card) {
    cards.emplace_back([&, card] {
      for (int line = 0; line < 200; ++line) {
        console.Text(card, "piece ");
        console.Text(card, "of a line\n");
      }
    });
  }
  for (std::thread& card : cards) {
    card.join();
  }
  size_t lines = 0;
  for (size_t start = 0; start < out.size();) {
    const size_t end = out.find('\n', start);
    const std::string line = out.substr(start, end - start);
    EXPECT_TRUE(line == "a: piece of a line" || line == "b: piece of a line" ||
                line == "c: piece of a line")
        << line;
    ++lines;
    start = end + 1;
  }
  EXPECT_EQ(600u, lines);
}

// On a terminal: the progress lines stay below the cards' lines; a progress is rewritten in
// place (up to its line and back), a line of a card is written above them, and a finished
// write's progress becomes a line of its own.
TEST(CardConsole, OnATerminalEachCardHasAProgressLineBelowTheRest) {
  std::string out;
  CardConsole console({"a", "b"}, true, [&](std::string_view text) { out += text; });
  console.Progress(0, "write 10%", false);
  EXPECT_EQ("a: write 10%\x1b[K\nb: \x1b[K\n", out);
  out.clear();
  console.Progress(1, "write 20%", false);
  EXPECT_EQ("\x1b[1A\rb: write 20%\x1b[K\x1b[1B\r", out);
  out.clear();
  console.Text(0, "Writing MBR...\n");
  EXPECT_EQ("\x1b[2A\r\x1b[Ja: Writing MBR...\na: write 10%\x1b[K\nb: write 20%\x1b[K\n", out);
  out.clear();
  console.Progress(0, "write 100% 12.0 MB/s", true);
  EXPECT_EQ("\x1b[2A\r\x1b[Ja: write 100% 12.0 MB/s\na: \x1b[K\nb: write 20%\x1b[K\n", out);
  out.clear();
  console.Finish();
  EXPECT_EQ("\x1b[2A\r\x1b[J", out);
}

// A heading (a station's counts) stays above the progress lines, is redrawn with them, and is
// counted when the board is taken away to write a line above it.
TEST(CardConsole, OnATerminalAHeadingStaysAboveTheProgressLines) {
  std::string out;
  CardConsole console({"a", "b"}, true, [&](std::string_view text) { out += text; });
  console.Heading("1 cards");
  EXPECT_EQ("1 cards\x1b[K\na: \x1b[K\nb: \x1b[K\n", out);
  out.clear();
  console.Progress(1, "empty", false);
  EXPECT_EQ("\x1b[1A\rb: empty\x1b[K\x1b[1B\r", out);
  out.clear();
  console.Text(0, "done!\n");
  EXPECT_EQ("\x1b[3A\r\x1b[Ja: done!\n1 cards\x1b[K\na: \x1b[K\nb: empty\x1b[K\n", out);
  out.clear();
  console.Finish();
  EXPECT_EQ("\x1b[3A\r\x1b[J", out);
}

}  // namespace
