#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CKtScsi.h"
#include "KtAlignedBuffer.h"
#include "KtDeviceNumber.h"
#include "KtStorageHandle.h"
#include "KtStorageSystem.h"
#include "KtVolumeTarget.h"

// The transport on the operating system's storage stack. It works with two handles: the
// volume of its target, used for locking and dismounting, and the physical drive behind it,
// used for locking, dismounting, geometry and layout and every block transfer. A target opened
// read-only is opened so on both handles, and the transport itself refuses to write to it or
// to change the system's layout of it. The drive's geometry is asked for once, when the drive
// has been found (GetDriveGeometry), and kept for the bounds of every transfer until the drive
// is closed.
class CKtScsi_Nt : public CKtScsi {
 public:
  static constexpr int kAttempts = 10;
  static constexpr uint32_t kRetryDelayMs = 100;
  static constexpr uint32_t kDriveSearchLimit = 100;
  static constexpr uint32_t kWritePortionBlocks = 1024;

  CKtScsi_Nt(std::unique_ptr<KtStorageSystem> system, KtVolumeTarget target, std::string name);
  ~CKtScsi_Nt() override;

  using CKtScsi::ReadBlocks;
  using CKtScsi::WriteBlocks;

  int32_t Open() override;
  int32_t LockVolume() override;
  int32_t UnlockVolume() override;
  int32_t Close() override;
  int32_t WriteBlocks(const CKtByteArray& data, uint32_t count, uint32_t first,
                      uint32_t blockSize) override;
  int32_t ReadBlocks(CKtByteArray& data, uint32_t count, uint32_t first,
                     uint32_t blockSize) override;
  int32_t GetDriveGeometry(KtDiskGeometry& geometry) override;
  int32_t GetDriveLayout(KtDriveLayout& layout) override;
  int32_t FindPhysicalDrive() override;
  int32_t Initialize() override;
  int32_t PassThrough(const CKtByteArray& command, uint32_t cdbLength, bool dataOut,
                      CKtByteArray& response) override;
  std::string SystemDiskRefusal() override;
  std::string FixedDiskRefusal() override;
  std::vector<KtDiskUse> MountedFileSystems() override;
  std::optional<std::string> SerialNumber() override;
  int32_t Lock(bool useVolume) override;
  int32_t Unlock(bool useVolume) override;
  int32_t Dismount(bool useVolume) override;
  int32_t SetDriveLayout(const KtDiskGeometry& geometry, uint32_t firstBlock,
                         uint32_t blockCount) override;
  virtual int32_t GetDeviceNumber(const KtStorageHandle& handle, KtDeviceNumber& number);

  // Transfers between the physical drive and the caller's own buffer; the byte-array forms
  // above go through these. A request that does not lie wholly on the drive fails before any
  // byte moves; a read lands in the caller's buffer only once all of it has been read.
  int32_t ReadInto(uint8_t* data, uint32_t count, uint32_t first, uint32_t blockSize) override;
  int32_t WriteFrom(const uint8_t* data, uint32_t count, uint32_t first,
                    uint32_t blockSize) override;

  // Write-behind: while it is on, WriteFrom leaves its writes to a later flush instead of
  // flushing each call. Every read flushes what is pending first, so that it comes from the
  // medium; FlushWrites flushes it on demand; turning it off flushes as well. Ons and offs
  // nest. A flush that fails fails with -37 (the writes are not known to be on the medium),
  // also from the read that needed it.
  void BeginWriteBehind() override;
  int32_t EndWriteBehind() override;
  int32_t FlushWrites() override;

  // Whether the medium behind the physical drive is removable.
  bool IsRemovableMedium() override;
  bool IsWriteProtectedMedium() override;
  bool IsImageFile() override;

 private:
  const KtStorageHandle& Selected(bool useVolume) const { return useVolume ? volume_ : drive_; }
  // Up to kAttempts tries, kRetryDelayMs after each failed one; 0 or failureCode.
  int32_t Retry(const std::function<bool()>& attempt, int32_t failureCode);
  // The uses the system makes of the disk behind the open volume; none for an image file or a
  // volume whose disk cannot be told.
  std::vector<KtDiskUse> UsesOfDisk();
  // For a target opened read-only: answers an INQUIRY or READ CAPACITY(10) from the storage
  // stack's descriptor of the disk, as the device would; false when it cannot.
  bool AnswerFromDescriptor(const CKtByteArray& command, CKtByteArray& response);
  // Whether bytes at offset lie wholly within the physical drive's blocks.
  bool OnDrive(uint64_t offset, uint64_t bytes);
  // Forgets the physical drive and what was kept about it.
  void ReleaseDrive();
  // Opens a physical drive in the target's mode. A run that writes whose drive the system will
  // not open for writing because the medium is write-protected (the kernel refuses a read-write
  // open of a USB reader's write-protected card with EROFS) gets it opened for reading instead,
  // and the medium is known to be write-protected from then on: the run refuses it as such,
  // before the drive is locked, dismounted or written.
  KtStorageHandle OpenDrive(uint32_t index);

  std::unique_ptr<KtStorageSystem> system_;  // outlives the handles below
  int writeBehindDepth_ = 0;
  bool writesPending_ = false;   // written since the last flush
  bool writeProtected_ = false;  // the drive could be opened for reading only
  KtStorageHandle volume_;
  KtStorageHandle drive_;
  std::optional<KtDiskGeometry> geometry_;  // the drive's, once asked for
  KtAlignedBuffer readAside_;               // what a read lands in before the caller's buffer
  KtVolumeTarget target_;
};
