#include "KtWindowsErrors.h"

#include <cstdio>
#include <system_error>

namespace kt::windows {

std::string SystemMessage(unsigned long error) {
  std::string reason = std::system_category().message(static_cast<int>(error));
  while (!reason.empty() &&
         (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' ')) {
    reason.pop_back();
  }
  return reason;
}

std::string PathErrorLine(const char* format, const std::string& path, unsigned long error) {
  char line[1024];
  std::snprintf(line, sizeof line, format, path.c_str(), SystemMessage(error).c_str());
  return line;
}

}  // namespace kt::windows
