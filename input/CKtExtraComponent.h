#pragma once

#include <cstdint>
#include <string>

#include "CKtBase.h"
#include "CKtBlockDevice.h"

// The extra partition image (for example a root file system). It is never held in memory:
// the constructor measures the file (64-bit size), and WriteTo streams it onto the card.
//
// GetErrorCode() after construction: 0, or -11 when the file cannot be opened (missing, or a
// directory); the size is then 0.
class CKtExtraComponent : public CKtBase {
 public:
  static constexpr uint64_t kPadding = 0x100000;     // added to the size for the partition
  static constexpr uint32_t kChunkBytes = 4096;      // the image is written in whole chunks
  static constexpr uint32_t kPieceBytes = 0x100000;  // bytes moved per device write

  CKtExtraComponent(const std::string& fileName, std::string name);
  CKtExtraComponent(const CKtExtraComponent&) = delete;
  CKtExtraComponent& operator=(const CKtExtraComponent&) = delete;
  ~CKtExtraComponent() override;

  void GetFileName(std::string& out) const { out = fileName_; }
  // The measured size in bytes (0 for a file that could not be opened).
  uint64_t GetSize() const { return size_; }
  // The size plus 1 MiB; never 0.
  uint64_t GetPaddedSize() const { return size_ + kPadding; }
  // The padded size rounded up to whole blocks; 0 for a block size of 0.
  uint64_t GetSizeInBlocks(uint32_t blockSize) const;

  // Writes the image to consecutive blocks from firstBlock on: the file rounded up to a
  // multiple of 4096 bytes, the bytes past its end zero, in pieces of up to 1 MiB, with
  // "write N%" progress lines (at most 100). Only the measured size is written.
  //
  // A file that cannot be opened any more prints "Open file <name> failure", writes nothing
  // and raises kt_error -11. Raises kt_error -12, before anything is written, when the file no
  // longer has its measured size, and while streaming when a read stops short; std::runtime_error
  // when the device's block size does not divide 4096; the device's own exceptions pass through.
  void WriteTo(uint32_t firstBlock, CKtBlockDevice& device);

 private:
  std::string fileName_;
  uint64_t size_ = 0;
};
