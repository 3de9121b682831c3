#include "PartitionedLoopDevice.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "RunCommand.h"

namespace {

std::string ReadLine(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

}  // namespace

PartitionedLoopDevice::PartitionedLoopDevice(const std::string& image) {
  if (::geteuid() != 0) {
    reason_ = "loop devices need root";
    return;
  }
  if (!std::filesystem::exists("/dev/loop-control")) {
    reason_ = "the kernel offers no loop devices (/dev/loop-control is missing)";
    return;
  }
  std::error_code error;
  { std::ofstream(image, std::ios::binary | std::ios::trunc); }
  std::filesystem::resize_file(image, kCardBlocks * 512, error);
  const std::string table = "label: dos\\n" + std::to_string(kFirstStart) + "," +
                            std::to_string(kFirstBlocks) + ",83\\n" + std::to_string(kSecondStart) +
                            ",,83\\n";
  const CommandResult partitioned =
      RunTool("printf '" + table + "' | sfdisk -q " + ShellQuote(image));
  if (error || partitioned.status != 0) {
    reason_ = "the test card's table could not be written: " + partitioned.output;
    return;
  }
  const CommandResult attached = RunTool("losetup -P -f --show " + ShellQuote(image));
  if (attached.status != 0 || attached.output.rfind("/dev/loop", 0) != 0) {
    reason_ = "no loop device could be attached: " + attached.output;
    return;
  }
  path_ = attached.output.substr(0, attached.output.find('\n'));
  kernelReadsMbr_ = WaitForPartitions(2);
  if (!kernelReadsMbr_) {
    const std::string second = std::to_string(kCardBlocks - kSecondStart);
    if (RunTool("addpart " + path_ + " 1 " + std::to_string(kFirstStart) + " " +
                std::to_string(kFirstBlocks))
                .status != 0 ||
        RunTool("addpart " + path_ + " 2 " + std::to_string(kSecondStart) + " " + second).status !=
            0) {
      reason_ = "the kernel took no partitions of " + path_;
      return;
    }
  }
  if (!MakeNodes()) {
    reason_ = "no nodes could be made for the partitions of " + path_;
  }
}

PartitionedLoopDevice::~PartitionedLoopDevice() {
  if (!path_.empty()) {
    RunTool("losetup -d " + path_);
  }
  for (const std::string& node : madeNodes_) {
    std::filesystem::remove(node);
  }
}

std::size_t PartitionedLoopDevice::CountPartitions() const {
  std::size_t count = 0;
  std::error_code error;
  const std::string name = path_.substr(5);
  for (const auto& entry : std::filesystem::directory_iterator("/sys/class/block/" + name, error)) {
    count += std::filesystem::exists(entry.path() / "partition") ? 1 : 0;
  }
  return count;
}

bool PartitionedLoopDevice::WaitForPartitions(std::size_t count) const {
  for (int i = 0; i < 10; ++i) {
    if (CountPartitions() >= count) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

bool PartitionedLoopDevice::MakeNodes() {
  const std::string name = path_.substr(5);
  for (const auto& entry : std::filesystem::directory_iterator("/sys/class/block")) {
    const std::string part = entry.path().filename().string();
    const std::string node = "/dev/" + part;
    if (part.rfind(name + "p", 0) != 0 || std::filesystem::exists(node)) {
      continue;
    }
    unsigned int major = 0;
    unsigned int minor = 0;
    if (std::sscanf(ReadLine(entry.path() / "dev").c_str(), "%u:%u", &major, &minor) != 2 ||
        ::mknod(node.c_str(), S_IFBLK | 0600, makedev(major, minor)) != 0) {
      return false;
    }
    madeNodes_.push_back(node);
  }
  return true;
}
