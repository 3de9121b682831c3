// Runs the built program as a user would and checks what it prints and its exit status.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace {

#ifdef _WIN32
// cmd.exe runs the command: double quotes (no word of these tests holds one).
std::string Quote(const std::string& word) { return "\"" + word + "\""; }
#else
std::string Quote(const std::string& word) {
  std::string quoted = "'";
  for (const char c : word) {
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return quoted + "'";
}
#endif

struct ProgramRun {
  int status = -1;
  std::string output;
};

// Runs the program with `options`; `redirect` chooses which stream the pipe reads.
ProgramRun RunProgram(const std::vector<std::string>& options, const std::string& redirect) {
  std::string command = Quote(CARDPREP_BINARY);
  for (const std::string& option : options) {
    command += " " + Quote(option);
  }
  command += " " + redirect;
#ifdef _WIN32
  // cmd.exe names the null device NUL, and strips one pair of quotes around the whole line.
  for (std::string::size_type at; (at = command.find("/dev/null")) != std::string::npos;) {
    command.replace(at, 9, "NUL");
  }
  command = "\"" + command + "\"";
#endif
  ProgramRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot start " << command;
    return run;
  }
  char buffer[4096];
  std::size_t count = 0;
  while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    run.output.append(buffer, count);
  }
  const int wait = pclose(pipe);
#ifdef _WIN32
  run.status = wait;
#else
  run.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
#endif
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
      {{"-f", "fw.bin", "-d", "G", "-x", "-2"},
       "Exception found: invalid extra kilobytes, -x needs a value from -1 to 2097151\n",
       ""},
      {{"-f", "fw.bin", "-d", "./card.img", "-size", "1000"},
       "Exception found: invalid image size, -size needs a multiple of 512 bytes above 0\n",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options));
    const ProgramRun run = RunProgram(c.options, "2>/dev/null");
    EXPECT_EQ(run.status, 1);
    if (!c.output.empty()) {
      EXPECT_EQ(run.output, c.output);
    } else {
      EXPECT_EQ(run.output.rfind(c.begins, 0), 0u) << run.output.substr(0, 200);
    }
    EXPECT_EQ(RunProgram(c.options, "2>&1 >/dev/null").output, "") << "nothing goes to standard error";
  }
}

}  // namespace
