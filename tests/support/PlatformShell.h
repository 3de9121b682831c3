#pragma once

// How this platform's shell takes the line RunShell hands it and tells how a program ended;
// defined in linux/PlatformShell.cpp and windows/PlatformShell.cpp.

#include <string>

// The line popen hands the shell for `command`.
std::string ShellLine(const std::string& command);

// The program's exit status from what pclose returned; -1 when it did not end normally.
int ExitStatus(int closed);
