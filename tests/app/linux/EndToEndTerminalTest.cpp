// On a terminal the progress of a long write also shows the rate and the time left. The program
// runs on a pseudo-terminal (python3's pty module), as a person at a terminal would run it; the
// lines of a run whose output is not a terminal are checked byte for byte by the other tests.
#ifdef __linux__

#include <string>

#include "EndToEndFixture.h"

namespace {

TEST_F(EndToEndTest, OnATerminalProgressShowsTheRateAndTheTimeLeft) {
  if (!HaveTool("python3")) {
    GTEST_SKIP() << "python3 is not installed; no pseudo-terminal can be opened";
  }
  const std::string card = Path("card.img");
  const std::string extra = e2e::MakeExt3(Path("root.ext3"), 4, "extra partition\n");
  const std::string command = "python3 -c 'import pty, sys; pty.spawn(sys.argv[1:])' " +
                              ShellQuote(CARDPREP_BINARY) + " -a -f " +
                              ShellQuote(Firmware("fw.sb", 300000)) + " -e " + ShellQuote(extra) +
                              " -d " + ShellQuote(card) + " -size 64M";
  const CommandResult run = RunTool(command);
  ASSERT_EQ(0, run.status) << run.output;
  // The first progress of the write has no rate yet; every later one has it; 100 percent ends
  // its line (the terminal turns each line break into a carriage return and a line break).
  const std::size_t first = run.output.find("write 25%");
  const std::size_t last = run.output.find("write 100% ");
  ASSERT_NE(std::string::npos, first) << run.output;
  ASSERT_NE(std::string::npos, last) << run.output;
  EXPECT_EQ(std::string::npos, run.output.substr(first, 12).find("MB/s")) << run.output;
  const std::string lastLine = run.output.substr(last, run.output.find('\n', last) - last);
  EXPECT_NE(std::string::npos, lastLine.find(" MB/s 0:00 left")) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("write 50% ")) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("done!")) << run.output;
}

}  // namespace

#endif  // __linux__
