// cmd.exe: words in double quotes, the whole line in one more pair (cmd.exe strips one pair
// around it), and pclose returns the program's exit status itself.
#include "PlatformShell.h"

#include "RunCommand.h"

std::string ShellQuote(const std::string& word) { return "\"" + word + "\""; }

const char* NullDevice() { return "NUL"; }

std::string ShellLine(const std::string& command) { return "\"" + command + "\""; }

int ExitStatus(int closed) { return closed; }
