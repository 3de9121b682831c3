#include "LoopDevice.h"

#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "RunCommand.h"

std::string LoopDevice::Unavailable() {
  if (::geteuid() != 0) {
    return "loop devices need root";
  }
  if (!std::filesystem::exists("/dev/loop-control")) {
    return "the kernel offers no loop devices (/dev/loop-control is missing)";
  }
  if (!HaveTool("losetup")) {
    return "losetup is not installed";
  }
  return "";
}

LoopDevice::LoopDevice(const std::string& file, Access access, bool directIo, bool partitionScan) {
  std::string command = "losetup -f --show";
  command += directIo ? " --direct-io=on" : " --direct-io=off";
  if (partitionScan) {
    command += " -P";
  }
  if (access == Access::kReadOnly) {
    command += " -r";
  }
  CommandResult result = RunTool(command + " " + ShellQuote(file));
  while (!result.output.empty() && (result.output.back() == '\n' || result.output.back() == ' ')) {
    result.output.pop_back();
  }
  if (result.status != 0 || result.output.rfind("/dev/loop", 0) != 0) {
    throw std::runtime_error("losetup could not attach " + file + ": " + result.output);
  }
  path_ = result.output;
}

LoopDevice::~LoopDevice() { RunTool("losetup -d " + ShellQuote(path_)); }
