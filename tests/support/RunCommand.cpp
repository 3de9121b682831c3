#include "RunCommand.h"

#include <array>
#include <cstdio>

#ifndef _WIN32
#include <sys/wait.h>
#endif

std::string ShellQuote(const std::string& word) {
#ifdef _WIN32
  return "\"" + word + "\"";
#else
  std::string quoted = "'";
  for (const char c : word) {
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return quoted + "'";
#endif
}

CommandResult RunShell(const std::string& command) {
#ifdef _WIN32
  // cmd.exe strips one pair of quotes around the whole line.
  const std::string line = "\"" + command + "\"";
#else
  const std::string& line = command;
#endif
  CommandResult result;
  FILE* pipe = popen(line.c_str(), "r");
  if (pipe == nullptr) {
    return result;
  }
  std::array<char, 4096> buffer{};
  std::size_t count = 0;
  while ((count = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
    result.output.append(buffer.data(), count);
  }
  const int wait = pclose(pipe);
#ifdef _WIN32
  result.status = wait;
#else
  result.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
#endif
  return result;
}

#ifndef _WIN32
CommandResult RunTool(const std::string& command) {
  return RunShell("PATH=\"$PATH:/usr/sbin:/sbin\" " + command + " 2>&1");
}

bool HaveTool(const std::string& name) {
  return RunTool("command -v " + ShellQuote(name)).status == 0;
}
#endif
