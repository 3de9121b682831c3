#pragma once

#include <cstdint>

#include "CKtBlockDevice.h"
#include "CKtByteArray.h"

// Writes blocks in runs of up to 1 MiB and reads each run back, comparing it byte for byte
// before the next run goes out. A difference raises std::runtime_error "read back verify
// failure" and nothing further is written; runs written before stay written.
//
// Runs go through the device's raw transfer form: they are whole pieces already, and the
// byte-array form would print progress lines for a full 1 MiB run.
class VerifiedRunWriter {
 public:
  // The device's block size must not be 0.
  explicit VerifiedRunWriter(CKtBlockDevice& device);
  VerifiedRunWriter(const VerifiedRunWriter&) = delete;
  VerifiedRunWriter& operator=(const VerifiedRunWriter&) = delete;

  uint32_t GetBlockSize() const { return blockSize_; }

  // Writes the array's whole blocks at `first`.
  void Write(uint32_t first, const CKtByteArray& blocks);
  // Writes the whole blocks of `bytes` bytes at `first`.
  void Write(uint32_t first, const uint8_t* data, uint64_t bytes);

  // Writes `count` blocks at `first`, all zero except that the first block starts with
  // `lead` (which may be empty).
  void WriteZeroed(uint32_t first, uint32_t count, const CKtByteArray& lead);
  // The same with a lead of any length: the lead's blocks (the last one padded with zeros)
  // go out first, as one array, then zero blocks up to `count`.
  void WriteZeroed(uint32_t first, uint32_t count, const uint8_t* lead, uint64_t leadBytes);

 private:
  void WriteRun(uint32_t first, uint32_t count, const uint8_t* data);

  CKtBlockDevice& device_;
  uint32_t blockSize_;
  uint32_t runBlocks_;
  CKtByteArray zeros_;     // one run of zero blocks, reused for every zero run
  CKtByteArray readBack_;  // one run, filled afresh by every read-back
};
