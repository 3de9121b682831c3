#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "CKtBase.h"
#include "CKtByteArray.h"
#include "KtDiskGeometry.h"
#include "KtDriveLayout.h"

class CKtDdiApi;

// The transport between a SCSI block device and the operating system: opens the device,
// locks it against other users, moves blocks and runs SCSI command objects. Every operation
// returns a library error code (0 for success).
class CKtScsi : public CKtBase {
 public:
  explicit CKtScsi(std::string name);
  ~CKtScsi() override;

  virtual int32_t Open() = 0;
  virtual int32_t LockVolume() = 0;
  virtual int32_t UnlockVolume() = 0;
  virtual int32_t Close() = 0;
  // Block transfers through WRITE(10) / READ(10) commands.
  virtual int32_t WriteBlocks(const CKtByteArray& data, uint32_t count, uint32_t first, uint32_t blockSize);
  virtual int32_t ReadBlocks(CKtByteArray& data, uint32_t count, uint32_t first, uint32_t blockSize);
  virtual int32_t GetDriveGeometry(KtDiskGeometry& geometry) = 0;
  virtual int32_t GetDriveLayout(KtDriveLayout& layout);
  virtual int32_t FindPhysicalDrive();
  virtual int32_t Initialize() = 0;
  virtual int32_t SendCommand(CKtDdiApi& command);
  virtual int32_t PassThrough(const CKtByteArray& command, uint32_t cdbLength, bool dataOut,
                              CKtByteArray& response) = 0;
  // Once open: the line that refuses the device because the running system lives on it (a
  // file system of its own mounted from it, an active swap area), or "" for a device that may
  // be a card. Asked before anything is locked, dismounted or written.
  virtual std::string SystemDiskRefusal();

  // Sense bytes of the last command that ended with a SCSI status; null until then.
  const CKtByteArray* GetSenseData() const { return senseData_.get(); }

 protected:
  std::unique_ptr<CKtByteArray> senseData_;
};
