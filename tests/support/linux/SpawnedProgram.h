#pragma once

// Starts a program in the background for a test, its standard input /dev/null and its standard
// output in a file. Linux only.

#include <sys/types.h>

#include <string>
#include <vector>

// `words` are the program's path and its arguments. errorsToo sends standard error to the same
// file; else it stays the test's. The process id, or -1 when the program could not be started.
pid_t SpawnProgram(std::vector<std::string> words, const std::string& outputFile, bool errorsToo);
