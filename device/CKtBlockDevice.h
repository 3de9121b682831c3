#pragma once

#include <cstdint>

#include "CKtByteArray.h"
#include "CKtDeviceReference.h"

// The card as a run of fixed-size blocks addressed by 32-bit block numbers. Transfers return
// nothing: a transfer that returns has completed, every failure is an exception.
//
// Byte-array transfers check the array's size first ("data is too small"); byte-array writes
// of one write chunk (1 MiB) or more go out in 1 MiB pieces with progress lines on standard
// output. The raw forms make no size check: the caller's buffer holds count x block size bytes.
class CKtBlockDevice {
 public:
  // The reference is not owned; the creator keeps it alive for the device's whole life.
  explicit CKtBlockDevice(CKtDeviceReference* reference);
  CKtBlockDevice(const CKtBlockDevice&) = delete;
  CKtBlockDevice& operator=(const CKtBlockDevice&) = delete;
  virtual ~CKtBlockDevice();

  virtual uint32_t GetBlockSize() = 0;
  virtual uint32_t GetBlockCount() = 0;
  virtual void Open() = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() = 0;
  virtual void ReadBlocks(uint32_t first, uint32_t count, CKtByteArray& data);
  virtual void ReadBlocks(uint32_t first, uint32_t count, uint8_t* data) = 0;
  virtual void WriteBlocks(uint32_t first, uint32_t count, const CKtByteArray& data);
  virtual void WriteBlocks(uint32_t first, uint32_t count, const uint8_t* data) = 0;
  virtual void ReadBlock(uint32_t block, CKtByteArray& data);
  virtual void ReadBlock(uint32_t block, uint8_t* data);
  virtual void WriteBlock(uint32_t block, const CKtByteArray& data);
  virtual void WriteBlock(uint32_t block, const uint8_t* data);

  CKtDeviceReference* GetReference() const { return reference_; }

  static constexpr uint32_t kWriteChunkBytes = 0x100000;

 private:
  // Refuses a request whose array holds fewer than count x block size bytes, and a device
  // that reports a block size of 0, before anything moves.
  void CheckArraySize(uint32_t count, const CKtByteArray& data);

  CKtDeviceReference* reference_;
};
