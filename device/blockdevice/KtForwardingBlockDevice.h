#pragma once

#include <cstdint>
#include <vector>

#include "CKtBlockDevice.h"

// A block device that stands in front of another and passes every operation on to it: the
// base of a device that adds something on the way (checks, bookkeeping, the ownership of what
// the device behind needs). A derived device overrides only what it adds to; an operation
// added to CKtBlockDevice later is added here, and so reaches the device behind through every
// such device without anyone remembering them one by one.
//
// The byte-array and single-block forms are not passed on: CKtBlockDevice turns them into the
// raw transfers of this device, so that what a derived device adds to the raw transfers
// applies to them too; the write-behind scope of a byte-array write reaches the device behind
// through BeginWriteBehind and EndWriteBehind.
class KtForwardingBlockDevice : public CKtBlockDevice {
 public:
  // The device behind is not owned; it outlives this one.
  explicit KtForwardingBlockDevice(CKtBlockDevice& behind);
  ~KtForwardingBlockDevice() override;

  using CKtBlockDevice::ReadBlocks;
  using CKtBlockDevice::WriteBlocks;
  uint32_t GetBlockSize() override;
  uint32_t GetBlockCount() override;
  void Open() override;
  void Close() override;
  bool IsOpen() override;
  void ReadBlocks(uint32_t first, uint32_t count, uint8_t* data) override;
  void WriteBlocks(uint32_t first, uint32_t count, const uint8_t* data) override;
  bool IsRemovable() override;
  bool IsWriteProtected() override;
  void Inquiry(uint8_t* reply) override;
  void ReadCapacity(uint32_t& lastBlockAddress, uint32_t& blockLength) override;
  void UpdateDriveLayout(uint32_t firstBlock, uint32_t blockCount) override;
  void DismountVolume() override;
  std::vector<KtDiskUse> MountedFileSystems() override;
  std::optional<std::string> SerialNumber() override;
  void BeginWriteBehind() override;
  void EndWriteBehind() override;
  void FlushWrites() override;
  bool IsImageFile() override;
  KtOutputSink& Output() override;
  void SetOutput(KtOutputSink& sink) override;

 protected:
  CKtBlockDevice& Behind() const { return behind_; }

 private:
  CKtBlockDevice& behind_;
};
