#pragma once

// A file attached to a loop device with losetup for the length of a test, detached again when
// the object is destroyed (also when the test fails midway). Linux only.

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

 private:
  std::string path_;
};
