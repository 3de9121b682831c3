#pragma once

#include <cstdint>
#include <memory>

#include "CKtBlockDevice.h"
#include "CKtScsi.h"
#include "KtOpenMode.h"

// A block device that reaches its medium through a transport (CKtScsi), which it owns from
// Open to Close. Failures are raised: kt_error with the transport's code, or
// std::runtime_error with a fixed text. Open refuses a device the running system lives on
// before anything is locked; in the write mode it then locks the volume (Close unlocks it),
// in the read-only mode nothing is locked.
class CKtScsiBlockDevice : public CKtBlockDevice {
 public:
  explicit CKtScsiBlockDevice(CKtDeviceReference* reference);
  ~CKtScsiBlockDevice() override;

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
  bool IsImageFile() override;
  std::vector<KtDiskUse> MountedFileSystems() override;
  std::optional<std::string> SerialNumber() override;
  virtual std::unique_ptr<CKtScsi> CreateTransport() = 0;
  // INQUIRY: the 96 bytes of standard inquiry data into the caller's buffer.
  void Inquiry(uint8_t* reply) override;
  // READ CAPACITY(10): the last logical block address and the block length in bytes.
  void ReadCapacity(uint32_t& lastBlockAddress, uint32_t& blockLength) override;

  // Write-behind is the transport's (see CKtScsi): between Begin and End, raw writes are not
  // flushed one by one; End and FlushWrites flush them and raise kt_error -37 when that
  // fails. Reads still come from the medium. On a closed device there is nothing to flush.
  void BeginWriteBehind() override;
  void EndWriteBehind() override;
  void FlushWrites() override;

 protected:
  CKtScsi* Transport() const { return transport_.get(); }

  std::unique_ptr<CKtScsi> transport_;
  uint32_t blockSize_ = 0;
  uint32_t blockCount_ = 0;
  bool removable_ = false;
  KtOpenMode openMode_ = KtOpenMode::kWrite;

 private:
  CKtScsi& OpenTransport();
  // After the transport could not open its volume: for a device path, raises the line that
  // names the path and the system's reason; for a drive letter, returns.
  void ThrowIfPathNotOpened();
};
