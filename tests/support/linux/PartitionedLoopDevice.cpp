/*
 * Builds a partitioned image, attaches it and sees to it that each partition has a device node.
 * The constructor writes the table, attaches, waits for the kernel's own partition list, adds the
 * partitions by hand if that list stays short, and then makes missing nodes. sysfs is the source
 * for both the list and the device numbers, so MakeNodes has to come after the partitions exist.
 * madeNodes_ records what must be deleted again.
 */
#include "PartitionedLoopDevice.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "RunTool.h"
#include "SystemFiles.h"

namespace {

// Makes the sparse image and writes its table; returns the image for the loop device to attach.
const std::string& WithTable(const std::string& image) {
  { std::ofstream(image, std::ios::binary | std::ios::trunc); }
  std::error_code error;
  // Growing the emptied file leaves a hole that reads as zeros, so no old table survives: 131072 *
  // 512 = 67108864 bytes.
  std::filesystem::resize_file(image, PartitionedLoopDevice::kCardBlocks * 512, error);
  if (error) {
    throw std::runtime_error("the test card " + image + " could not be made: " + error.message());
  }
  // The doubled backslash leaves \n for the shell's printf to expand. sfdisk then reads "label:
  // dos", "2048,32768,83" and "34816,,83"; the empty size lets the second partition run to the end
  // of the card.
  const std::string table = "label: dos\\n" + std::to_string(PartitionedLoopDevice::kFirstStart) +
                            "," + std::to_string(PartitionedLoopDevice::kFirstBlocks) + ",83\\n" +
                            std::to_string(PartitionedLoopDevice::kSecondStart) + ",,83\\n";
  const CommandResult partitioned =
      RunTool("printf '" + table + "' | sfdisk -q " + ShellQuote(image));
  if (partitioned.status != 0) {
    throw std::runtime_error("sfdisk could not write the test card's table: " + partitioned.output);
  }
  return image;
}

}  // namespace

// WithTable runs inside the initializer so that the table is on the image before losetup has the
// kernel scan it. A throwing constructor gets no destructor call, hence the catch block; loop_ is
// complete by then and detaches itself.
PartitionedLoopDevice::PartitionedLoopDevice(const std::string& image)
    : loop_(WithTable(image), LoopDevice::Access::kReadWrite, false, true) {
  kernelReadsMbr_ = WaitForPartitions(2);
  try {
    if (!kernelReadsMbr_) {
      AddPartitions();
    }
    MakeNodes();
  } catch (...) {
    RemoveNodes();
    throw;
  }
}

// The body runs before loop_ is destroyed, so the nodes go while the device is still attached.
PartitionedLoopDevice::~PartitionedLoopDevice() { RemoveNodes(); }

std::vector<PartitionedLoopDevice::KernelPartition> PartitionedLoopDevice::KernelPartitions()
    const {
  std::vector<KernelPartition> found;
  std::error_code error;
  const std::string name = std::filesystem::path(Path()).filename().string();
  // With the error code, a directory that cannot be opened gives an empty list instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator("/sys/class/block/" + name, error)) {
    // Only a partition's directory holds a file of this name; others, such as queue, are passed
    // over.
    if (std::filesystem::exists(entry.path() / "partition")) {
      found.push_back({static_cast<uint32_t>(std::stoul(FirstLine(entry.path() / "partition"))),
                       std::stoull(FirstLine(entry.path() / "start")),
                       std::stoull(FirstLine(entry.path() / "size"))});
    }
  }
  // Directory order is unspecified; sorting lets callers compare the list with an expected one.
  std::sort(found.begin(), found.end(),
            [](const KernelPartition& a, const KernelPartition& b) { return a.number < b.number; });
  return found;
}

// The kernel reads the table while losetup attaches; its list may appear a moment later.
bool PartitionedLoopDevice::WaitForPartitions(std::size_t count) const {
  // Ten tries with 20 ms sleeps, so a kernel that lists nothing costs about 200 ms before the
  // caller adds the partitions itself.
  for (int i = 0; i < 10; ++i) {
    if (KernelPartitions().size() >= count) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Kernels without a parser for MBR tables list no partitions: they are added the way a
// partitioning tool would.
void PartitionedLoopDevice::AddPartitions() const {
  // The second size is spelled out here, 131072 - 34816 = 96256 blocks, because addpart needs a
  // number where sfdisk took a blank.
  const struct {
    int number;
    uint64_t start;
    uint64_t blocks;
  } partitions[] = {{1, kFirstStart, kFirstBlocks}, {2, kSecondStart, kCardBlocks - kSecondStart}};
  for (const auto& p : partitions) {
    const CommandResult added = RunTool("addpart " + Path() + " " + std::to_string(p.number) + " " +
                                        std::to_string(p.start) + " " + std::to_string(p.blocks));
    if (added.status != 0) {
      throw std::runtime_error("the kernel took no partition " + std::to_string(p.number) + " of " +
                               Path() + ": " + added.output);
    }
  }
}

// Partition nodes for the partitions the kernel lists, where nothing (devtmpfs, udev) made them
// or a node of the same name leads elsewhere.
void PartitionedLoopDevice::MakeNodes() {
  // The closing "p" keeps devices apart: "loop1p" matches loop1p2 but not loop10p1.
  const std::string prefix = std::filesystem::path(Path()).filename().string() + "p";
  for (const auto& entry : std::filesystem::directory_iterator("/sys/class/block")) {
    const std::string part = entry.path().filename().string();
    const std::string node = "/dev/" + part;
    if (part.rfind(prefix, 0) != 0) {
      continue;
    }
    unsigned int major = 0;
    unsigned int minor = 0;
    if (std::sscanf(FirstLine(entry.path() / "dev").c_str(), "%u:%u", &major, &minor) != 2) {
      throw std::runtime_error("the kernel names no device number for " + part);
    }
    struct stat existing {};
    if (::stat(node.c_str(), &existing) == 0) {
      // A node that already has the right number is used as it is and not recorded, so RemoveNodes
      // leaves it alone.
      if (S_ISBLK(existing.st_mode) && existing.st_rdev == makedev(major, minor)) {
        continue;
      }
      // A node an earlier user of the name left behind leads to another partition: replaced.
      std::filesystem::remove(node);
    }
    if (::mknod(node.c_str(), S_IFBLK | 0600, makedev(major, minor)) != 0) {
      throw std::runtime_error("no node could be made for " + node + ": " + std::strerror(errno));
    }
    madeNodes_.push_back(node);
  }
}

void PartitionedLoopDevice::RemoveNodes() {
  for (const std::string& node : madeNodes_) {
    // Errors are dropped because this runs in the destructor and in the constructor's catch block,
    // where the first exception must stay the one reported.
    std::error_code ignored;
    std::filesystem::remove(node, ignored);
  }
  madeNodes_.clear();
}
