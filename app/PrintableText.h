#pragma once

#include <string>

// Texts that come from outside the program (a disk's maker and file names, the values of a
// card values file) go on a line without control characters, so that each stays on its line
// and nothing reaches the terminal as a command.
std::string Printable(std::string text);
