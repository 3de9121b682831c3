#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CKtScsi.h"
#include "KtDeviceNumber.h"
#include "KtStorageHandle.h"
#include "KtStorageSystem.h"
#include "KtVolumeTarget.h"

// The transport on the operating system's storage stack. It works with two handles: the
// volume of its target, used for locking and dismounting, and the physical drive behind it,
// used for locking, dismounting, geometry and layout and every block transfer. A target opened
// read-only is opened so on both handles, and the transport itself refuses to write to it or
// to change the system's layout of it.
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
  int32_t WriteBlocks(const CKtByteArray& data, uint32_t count, uint32_t first, uint32_t blockSize) override;
  int32_t ReadBlocks(CKtByteArray& data, uint32_t count, uint32_t first, uint32_t blockSize) override;
  int32_t GetDriveGeometry(KtDiskGeometry& geometry) override;
  int32_t GetDriveLayout(KtDriveLayout& layout) override;
  int32_t FindPhysicalDrive() override;
  int32_t Initialize() override;
  int32_t PassThrough(const CKtByteArray& command, uint32_t cdbLength, bool dataOut,
                      CKtByteArray& response) override;
  std::string SystemDiskRefusal() override;
  virtual int32_t Lock(bool useVolume);
  virtual int32_t Unlock(bool useVolume);
  virtual int32_t Dismount(bool useVolume);
  virtual int32_t SetDriveLayout(const KtDiskGeometry& geometry, uint32_t firstBlock, uint32_t blockCount);
  virtual int32_t GetDeviceNumber(const KtStorageHandle& handle, KtDeviceNumber& number);

  // Transfers between the physical drive and the caller's own buffer of count x block size
  // bytes; the byte-array forms above go through these. A request that does not lie wholly
  // on the drive fails before any byte moves.
  int32_t ReadInto(uint8_t* data, uint32_t count, uint32_t first, uint32_t blockSize);
  int32_t WriteFrom(const uint8_t* data, uint32_t count, uint32_t first, uint32_t blockSize);

  // Write-behind: while it is on, WriteFrom leaves its writes to a later flush instead of
  // flushing each call. Every read flushes what is pending first, so that it comes from the
  // medium; FlushWrites flushes it on demand; turning it off flushes as well. Ons and offs
  // nest. A flush that fails fails with -37 (the writes are not known to be on the medium),
  // also from the read that needed it.
  void BeginWriteBehind();
  int32_t EndWriteBehind();
  int32_t FlushWrites();

  // Whether the medium behind the physical drive is removable.
  bool IsRemovableMedium();

  // The file systems mounted from the disk behind the open volume (from its partitions or
  // devices stacked on them), in the order the system mounted them; none for an image file.
  std::vector<KtDiskUse> MountedFileSystems();

  const KtVolumeTarget& GetTarget() const { return target_; }

 private:
  const KtStorageHandle& Selected(bool useVolume) const { return useVolume ? volume_ : drive_; }
  // Up to kAttempts tries, kRetryDelayMs after each failed one; 0 or failureCode.
  int32_t Retry(const std::function<bool()>& attempt, int32_t failureCode);
  // The uses the system makes of the disk behind the open volume; none for an image file or a
  // volume whose disk cannot be told.
  std::vector<KtDiskUse> UsesOfDisk();
  // Whether bytes at offset lie wholly within the physical drive's blocks.
  bool OnDrive(uint64_t offset, uint64_t bytes);

  std::unique_ptr<KtStorageSystem> system_;  // outlives the handles below
  int writeBehindDepth_ = 0;
  bool writesPending_ = false;  // written since the last flush
  KtStorageHandle volume_;
  KtStorageHandle drive_;
  KtVolumeTarget target_;
};
