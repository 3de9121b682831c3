// Runs the built program as a user would and checks what it prints and its exit status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RunCommand.h"

namespace {

// Runs the program with `options`; `redirect` chooses which stream the pipe reads.
CommandResult RunProgram(const std::vector<std::string>& options, const std::string& redirect) {
  // Quoting keeps an argument in one piece, and lets the empty one after -d reach the program at
  // all.
  std::string command = ShellQuote(CARDPREP_BINARY);
  for (const std::string& option : options) {
    command += " " + ShellQuote(option);
  }
  // Left unquoted, as the shell itself has to act on it.
  command += " " + redirect;
  const CommandResult run = RunShell(command);
  // A negative status means the command could not be run; the failure is recorded, but the caller
  // still gets the result and goes on.
  if (run.status < 0) {
    ADD_FAILURE() << "cannot run " << command;
  }
  return run;
}

TEST(CardPrepProgram, FailuresEndWithOneLineAndStatusOne) {
  struct Case {
    std::vector<std::string> options;
    std::string output;  // exact; empty: only the beginning is checked
    std::string begins;
  };
  const Case cases[] = {
      {{}, "", "Usage: "},
      {{"-h"}, "", "Usage: "},
      {{"-v"}, "", std::string(CARDPREP_BINARY) + " 1.7.3.001\n"},
      {{"-zzz", "-h"}, "Invalid argument: -zzz\n", ""},
      {{"G"}, "Invalid argument: G\n", ""},
      {{"-d"}, "Exception found: missing argument\n", ""},
      {{"-d", ""}, "Exception found: empty argument\n", ""},
      {{"-offset", "0x400"}, "Exception found: -raw must set if use -offset\n", ""},
      {{"-d", "G"}, "Exception found: empty filename\n", ""},
      {{"-f", "fw.bin", "-d", "1"}, "Exception found: invalid drive letter\n", ""},
      {{"-f", "fw.bin", "-d", "card.img", "-x", "-2"},
       "Exception found: invalid extra kilobytes, -x needs a value from -1 to 2097151\n",
       ""},
      {{"-f", "fw.bin", "-d", "./card.img", "-size", "1000"},
       "Exception found: invalid image size, -size needs a multiple of 512 bytes above 0\n",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options));
    const CommandResult run = RunProgram(c.options, std::string("2>") + NullDevice());
    EXPECT_EQ(run.status, 1);
    // An empty output text selects the looser check: rfind from position 0 finds begins at the
    // very start or not at all.
    if (!c.output.empty()) {
      EXPECT_EQ(run.output, c.output);
    } else {
      EXPECT_EQ(run.output.rfind(c.begins, 0), 0u) << run.output.substr(0, 200);
    }
    // The program runs a second time for its error stream. The order of the redirections matters:
    // 2>&1 first ties standard error to the pipe, then > sends standard output to the null device;
    // the other way round both would be discarded.
    EXPECT_EQ(RunProgram(c.options, std::string("2>&1 >") + NullDevice()).output, "")
        << "nothing goes to standard error";
  }
}

}  // namespace
