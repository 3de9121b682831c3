#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "CKtScsiBlockDevice.h"
#include "KtOpenMode.h"
#include "KtStorageSystem.h"

// The SCSI block device the tool uses. OpenDrive refuses a device the running system lives on,
// then takes the card for exclusive use (volume locked and dismounted, the physical drive
// behind it found, locked and dismounted) and takes the block size and count from the drive's
// geometry. OpenDrive(KtOpenMode::kReadOnly) opens it for looking only: volume and drive
// opened for reading, nothing locked or dismounted, and the device refuses every write and
// every change of the system's layout; a mounted card stays mounted. Every step is the
// transport's to take; a transport that has no physical drive behind its volume takes the ones
// that apply to it.
class CKtNTScsiBlockDevice : public CKtScsiBlockDevice {
 public:
  // The reference is a drive letter or a device path; the factory gives the storage system
  // each transport works on (the platform's own unless another is given).
  explicit CKtNTScsiBlockDevice(CKtDeviceReference* reference,
                                KtStorageFactory storage = &KtStorageSystem::Create);
  ~CKtNTScsiBlockDevice() override;

  std::unique_ptr<CKtScsi> CreateTransport() override;
  virtual void OpenDrive(KtOpenMode mode = KtOpenMode::kWrite);
  // Whether OpenDrive for writing may take a fixed disk (-allow-fixed); it refuses one unless
  // told so. The system disk stays refused either way.
  void AllowFixedDisk(bool allow) { allowFixedDisk_ = allow; }
  // Replaces the operating system's partition layout by one entry for the partition of
  // blockCount blocks from firstBlock; called right before the MBR is written.
  void UpdateDriveLayout(uint32_t firstBlock, uint32_t blockCount) override;
  void DismountVolume() override;

 private:
  KtStorageFactory storage_;
  bool allowFixedDisk_ = false;
};
