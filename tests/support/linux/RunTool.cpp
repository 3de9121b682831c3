/*
 * Both functions pass through RunShell; HaveTool judges the shell's lookup by exit status alone.
 */
#include "RunTool.h"

CommandResult RunTool(const std::string& command) {
  return RunShell("PATH=\"$PATH:/usr/sbin:/sbin\" " + command + " 2>&1");
}

bool HaveTool(const std::string& name) {
  return RunTool("command -v " + ShellQuote(name)).status == 0;
}
