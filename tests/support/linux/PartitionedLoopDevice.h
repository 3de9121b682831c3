#pragma once

// A card image with an MBR of two partitions, attached to a loop device whose partitions the
// kernel lists and /dev names (Linux, as root). Where the kernel reads no MBR tables, the
// partitions are added to its list the way a partitioning tool does (BLKPG through addpart);
// partition nodes nobody made are made here and removed again.

#include <cstdint>
#include <string>
#include <vector>

class PartitionedLoopDevice {
 public:
  static constexpr uint64_t kCardBlocks = 131072;  // 64 MiB of 512-byte blocks
  // Partition 1: blocks 2048 to 34815; partition 2: from block 34816 to the end.
  static constexpr uint64_t kFirstStart = 2048;
  static constexpr uint64_t kFirstBlocks = 32768;
  static constexpr uint64_t kSecondStart = 34816;

  // Makes the image file at `image` and attaches it; Reason() tells why not when it fails.
  explicit PartitionedLoopDevice(const std::string& image);
  PartitionedLoopDevice(const PartitionedLoopDevice&) = delete;
  PartitionedLoopDevice& operator=(const PartitionedLoopDevice&) = delete;
  ~PartitionedLoopDevice();

  // Whether the device and its partition nodes are ready; Reason() tells why not.
  bool IsReady() const { return reason_.empty() && !path_.empty(); }
  const std::string& Reason() const { return reason_; }
  const std::string& Path() const { return path_; }  // /dev/loopN
  std::string Partition(int number) const { return path_ + "p" + std::to_string(number); }
  // Whether the kernel found the partitions in the MBR itself.
  bool KernelReadsMbr() const { return kernelReadsMbr_; }

 private:
  bool WaitForPartitions(std::size_t count) const;
  std::size_t CountPartitions() const;
  bool MakeNodes();

  std::string path_;
  std::string reason_;
  bool kernelReadsMbr_ = false;
  std::vector<std::string> madeNodes_;
};
