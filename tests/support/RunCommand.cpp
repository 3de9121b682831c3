/*
 * Runs a shell line through popen, draining its output to the end before pclose waits for the
 * program and yields its status.
 */
#include "RunCommand.h"

#include <array>
#include <cstdio>

#include "PlatformShell.h"

CommandResult RunShell(const std::string& command) {
  CommandResult result;
  FILE* pipe = popen(ShellLine(command).c_str(), "r");
  if (pipe == nullptr) {
    return result;
  }
  std::array<char, 4096> buffer{};
  std::size_t count = 0;
  while ((count = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
    result.output.append(buffer.data(), count);
  }
  result.status = ExitStatus(pclose(pipe));
  return result;
}
