#pragma once

#include <string>

// The system's own words for a Windows error code, for the lines the program prints.
namespace kt::windows {

// The system's message for `error` (a GetLastError code), without the line break it ends with.
std::string SystemMessage(unsigned long error);
// `format` with the path and the system's message for `error` filled in ("%s: %s" and the like).
std::string PathErrorLine(const char* format, const std::string& path, unsigned long error);

}  // namespace kt::windows
