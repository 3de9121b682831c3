#pragma once

// Running other programs from the tests through the system's shell: /bin/sh on Linux, cmd.exe on
// Windows. What differs between the two lives in linux/PlatformShell.cpp and
// windows/PlatformShell.cpp.

#include <string>

struct CommandResult {
  int status = -1;
  std::string output;
};

// One word for the shell: single quotes on Linux, double quotes for cmd.exe on Windows (no word
// the tests pass holds one).
std::string ShellQuote(const std::string& word);

// The shell's name for the null device: /dev/null, or NUL for cmd.exe.
const char* NullDevice();

// Runs the command line as it stands and collects its standard output; the status is the
// program's exit status (-1 when it did not end normally or could not start).
CommandResult RunShell(const std::string& command);
