/*
 * Drives losetup through RunTool and keeps the device path it prints, from which the sysfs paths
 * and the later commands are built. The constructor either ends with an attached device or throws.
 * The destructor undoes things in order, request cap first, then partitions, then the attachment,
 * because the earlier steps need the device still attached.
 */
#include "LoopDevice.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "RunTool.h"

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

LoopDevice::LoopDevice(const std::string& file, Access access, bool directIo, bool partitionScan)
    : partitionScan_(partitionScan) {
  std::string command = "losetup -f --show";
  command += directIo ? " --direct-io=on" : " --direct-io=off";
  if (partitionScan) {
    command += " -P";
  }
  if (access == Access::kReadOnly) {
    command += " -r";
  }
  CommandResult result = RunTool(command + " " + ShellQuote(file));
  // losetup ends the name with a newline, which would otherwise become part of every path built
  // from path_.
  while (!result.output.empty() && (result.output.back() == '\n' || result.output.back() == ' ')) {
    result.output.pop_back();
  }
  if (result.status != 0 || result.output.rfind("/dev/loop", 0) != 0) {
    throw std::runtime_error("losetup could not attach " + file + ": " + result.output);
  }
  path_ = result.output;
}

LoopDevice::~LoopDevice() {
  if (!foundCap_.empty()) {
    std::ofstream(QueueAttribute("max_sectors_kb")) << foundCap_ << "\n";
  }
  if (!partitionScan_) {
    RunTool("partx -d " + ShellQuote(path_));
  }
  RunTool("losetup -d " + ShellQuote(path_));
}

std::string LoopDevice::QueueAttribute(const std::string& name) const {
  return "/sys/block/" + std::filesystem::path(path_).filename().string() + "/queue/" + name;
}

void LoopDevice::CapRequestSize(uint32_t kib) {
  const std::string attribute = QueueAttribute("max_sectors_kb");
  std::string found;
  std::getline(std::ifstream(attribute), found);
  std::ofstream out(attribute);
  // The cap is written only if the old value could be read; without that value the destructor
  // could not restore it.
  if (!found.empty()) {
    out << kib << "\n";
    // Closing flushes the buffered number, so a refusal by the kernel shows in the stream state
    // tested next.
    out.close();
  }
  if (found.empty() || !out) {
    throw std::runtime_error("the kernel took no request size cap of " + std::to_string(kib) +
                             " KiB for " + path_);
  }
  // A second call reads back the first call's cap, so only the earliest value is kept for
  // restoring.
  if (foundCap_.empty()) {
    foundCap_ = found;
  }
}
