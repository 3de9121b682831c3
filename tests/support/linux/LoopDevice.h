#pragma once

// A file attached to a loop device with losetup for the length of a test, detached again when
// the object is destroyed (also when the test fails midway). Linux only.
//
// Without partition scanning, the kernel keeps the partitions a run gave the device (BLKPG)
// across the detach, for the device's next user to find: they are dropped before detaching.

#include <cstdint>
#include <string>

class LoopDevice {
 public:
  enum class Access { kReadWrite, kReadOnly };  // kReadOnly: losetup -r, a write-protected card

  // Empty when loop devices can be attached here, else why not (for GTEST_SKIP).
  static std::string Unavailable();

  // Attaches the file to a free loop device; throws std::runtime_error, with losetup's words,
  // when that fails. directIo asks losetup for --direct-io=on; partitionScan for -P, the kernel
  // then reads the partition table as it would a card's.
  explicit LoopDevice(const std::string& file, Access access = Access::kReadWrite,
                      bool directIo = false, bool partitionScan = false);
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;
  ~LoopDevice();

  // The device node, /dev/loopN.
  const std::string& Path() const { return path_; }

  // Caps the bytes of one request the block layer hands the device (its queue's
  // max_sectors_kb). The kernel keeps the cap for the next user of the device, so the one found
  // is put back before the device is detached. Throws std::runtime_error when the kernel
  // refuses the cap.
  void CapRequestSize(uint32_t kib);

 private:
  std::string QueueAttribute(const std::string& name) const;

  std::string path_;
  bool partitionScan_;
  std::string foundCap_;  // max_sectors_kb before CapRequestSize, empty when it was not called
};
