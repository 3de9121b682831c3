#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CKtBase.h"
#include "CKtByteArray.h"
#include "KtDiskGeometry.h"
#include "KtDiskUse.h"
#include "KtDriveLayout.h"

class CKtDdiApi;

// The transport between a SCSI block device and the operating system: opens the device,
// locks it against other users, moves blocks and runs SCSI command objects. Every operation
// returns a library error code (0 for success).
//
// What only some transports can do is still an operation of every transport, with a default
// for one that has nothing to do: a transport without a physical drive behind its volume
// locks, dismounts and lays out nothing beyond the volume; one whose writes reach the medium
// as they are made has no write-behind to keep; one that moves blocks only through SCSI
// commands moves raw buffers through the byte-array commands.
class CKtScsi : public CKtBase {
 public:
  explicit CKtScsi(std::string name);
  ~CKtScsi() override;

  virtual int32_t Open() = 0;
  virtual int32_t LockVolume() = 0;
  virtual int32_t UnlockVolume() = 0;
  virtual int32_t Close() = 0;
  // Block transfers through WRITE(10) / READ(10) commands.
  virtual int32_t WriteBlocks(const CKtByteArray& data, uint32_t count, uint32_t first,
                              uint32_t blockSize);
  virtual int32_t ReadBlocks(CKtByteArray& data, uint32_t count, uint32_t first,
                             uint32_t blockSize);
  virtual int32_t GetDriveGeometry(KtDiskGeometry& geometry) = 0;
  virtual int32_t GetDriveLayout(KtDriveLayout& layout);
  virtual int32_t FindPhysicalDrive();
  virtual int32_t Initialize() = 0;
  virtual int32_t SendCommand(CKtDdiApi& command);
  virtual int32_t PassThrough(const CKtByteArray& command, uint32_t cdbLength, bool dataOut,
                              CKtByteArray& response) = 0;
  // The volume (true) or the physical drive behind it (false): lock for exclusive use, unlock,
  // dismount. The defaults: the volume is all there is, locked by LockVolume; 0.
  virtual int32_t Lock(bool useVolume);
  virtual int32_t Unlock(bool useVolume);
  virtual int32_t Dismount(bool useVolume);
  // Replaces the system's view of the partitions by one entry for the partition of blockCount
  // blocks from firstBlock. The default: the system keeps no such view; 0.
  virtual int32_t SetDriveLayout(const KtDiskGeometry& geometry, uint32_t firstBlock,
                                 uint32_t blockCount);
  // Transfers between the medium and the caller's own buffer of count x block size bytes. A
  // failed read leaves the buffer as it was. The defaults go through the byte-array commands
  // above and raise std::range_error when the request passes their 32-bit byte count.
  virtual int32_t ReadInto(uint8_t* data, uint32_t count, uint32_t first, uint32_t blockSize);
  virtual int32_t WriteFrom(const uint8_t* data, uint32_t count, uint32_t first,
                            uint32_t blockSize);
  // Write-behind: between Begin and End, WriteFrom may leave its writes to a later flush;
  // FlushWrites puts what is pending on the medium, End flushes when the outermost scope
  // ends. The defaults: every write is on the medium when it returns; nothing to flush, 0.
  virtual void BeginWriteBehind();
  virtual int32_t EndWriteBehind();
  virtual int32_t FlushWrites();
  // Whether the medium is removable. The default: false.
  virtual bool IsRemovableMedium();
  // Whether the medium refuses writes (a write-protect switch). The default: it does not.
  virtual bool IsWriteProtectedMedium();
  // Once open: whether the volume is a card image file, not a disk. The default: it is not.
  virtual bool IsImageFile();
  // Once open: the line that refuses the device because the running system lives on it (a
  // file system of its own mounted from it, an active swap area), or "" for a device that may
  // be a card. Asked before anything is locked, dismounted or written.
  virtual std::string SystemDiskRefusal();
  // Once open, for a run that writes: the line that refuses a fixed disk (neither removable,
  // nor hot-pluggable, nor a memory card slot, nor image-backed) unless the run allows one, or
  // "". Asked right after SystemDiskRefusal. The default: "".
  virtual std::string FixedDiskRefusal();
  // Once open: the file systems mounted from the disk behind it, in the order the system
  // mounted them. The default: none (a medium the system mounts nothing from).
  virtual std::vector<KtDiskUse> MountedFileSystems();
  // Once open: the disk's serial number as the system knows it. The default: none.
  virtual std::optional<std::string> SerialNumber();

  // Sense bytes of the last command that ended with a SCSI status; null until then.
  const CKtByteArray* GetSenseData() const { return senseData_.get(); }

 protected:
  std::unique_ptr<CKtByteArray> senseData_;
};
