#pragma once

// A card image with an MBR of two partitions, attached to a loop device whose partitions the
// kernel lists and /dev names (Linux, as root). Where the kernel reads no MBR tables, the
// partitions are added to its list the way a partitioning tool does (BLKPG through addpart);
// partition nodes nobody made are made here and removed again.

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "LoopDevice.h"

class PartitionedLoopDevice {
 public:
  static constexpr uint64_t kCardBlocks = 131072;  // 64 MiB of 512-byte blocks
  // Partition 1: blocks 2048 to 34815; partition 2: from block 34816 to the end.
  static constexpr uint64_t kFirstStart = 2048;
  static constexpr uint64_t kFirstBlocks = 32768;
  static constexpr uint64_t kSecondStart = 34816;

  // One partition as the kernel lists it (/sys/class/block/loopNpK), in 512-byte blocks.
  struct KernelPartition {
    uint32_t number;
    uint64_t start;
    uint64_t size;
    bool operator==(const KernelPartition&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const KernelPartition& p) {
      return out << "p" << p.number << " " << p.start << "+" << p.size;
    }
  };

  // Empty when one can be made here, else why not (for GTEST_SKIP): LoopDevice's reasons.
  static std::string Unavailable() { return LoopDevice::Unavailable(); }

  // Makes the image file at `image`, writes its table and attaches it with the kernel's
  // partitions in place; throws std::runtime_error, with the tools' words, when that fails.
  explicit PartitionedLoopDevice(const std::string& image);
  PartitionedLoopDevice(const PartitionedLoopDevice&) = delete;
  PartitionedLoopDevice& operator=(const PartitionedLoopDevice&) = delete;
  ~PartitionedLoopDevice();

  const std::string& Path() const { return loop_.Path(); }  // /dev/loopN
  std::string Partition(int number) const { return Path() + "p" + std::to_string(number); }
  // Whether the kernel found the partitions in the MBR itself.
  bool KernelReadsMbr() const { return kernelReadsMbr_; }
  // The partitions the kernel lists for the device now, by number.
  std::vector<KernelPartition> KernelPartitions() const;

 private:
  bool WaitForPartitions(std::size_t count) const;
  void AddPartitions() const;
  void MakeNodes();
  void RemoveNodes();

  LoopDevice loop_;
  bool kernelReadsMbr_ = false;
  std::vector<std::string> madeNodes_;
};
