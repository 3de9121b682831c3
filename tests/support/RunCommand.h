#pragma once

// Running other programs from the tests through the system's shell.

#include <string>

struct CommandResult {
  int status = -1;
  std::string output;
};

// One word for the shell: single quotes on Linux, double quotes for cmd.exe on Windows (no word
// the tests pass holds one).
std::string ShellQuote(const std::string& word);

// Runs the command line as it stands and collects its standard output; the status is the
// program's exit status (-1 when it did not end normally or could not start).
CommandResult RunShell(const std::string& command);

#ifndef _WIN32
// A Linux tool (sfdisk, fsck.fat, mtools...) with standard output and standard error together.
// The sbin folders are searched too, which a user's PATH may leave out.
CommandResult RunTool(const std::string& command);

bool HaveTool(const std::string& name);
#endif
