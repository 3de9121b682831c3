// /bin/sh: words in single quotes, the line as it stands, the exit status from the wait status.
#include "PlatformShell.h"

#include <sys/wait.h>

#include "RunCommand.h"

std::string ShellQuote(const std::string& word) {
  std::string quoted = "'";
  for (const char c : word) {
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return quoted + "'";
}

const char* NullDevice() { return "/dev/null"; }

std::string ShellLine(const std::string& command) { return command; }

int ExitStatus(int closed) { return WIFEXITED(closed) ? WEXITSTATUS(closed) : -1; }
