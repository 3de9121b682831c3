#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "CKtScsiBlockDevice.h"
#include "KtStorageSystem.h"

// The SCSI block device the tool uses: OpenDrive takes the card for exclusive use (volume
// locked and dismounted, the physical drive behind it found, locked and dismounted) and takes
// the block size and count from the drive's geometry. Every step is the transport's to take;
// a transport that has no physical drive behind its volume takes the ones that apply to it.
class CKtNTScsiBlockDevice : public CKtScsiBlockDevice {
 public:
  using StorageFactory = std::function<std::unique_ptr<KtStorageSystem>()>;

  // The reference is a drive letter or a device path; the factory gives the storage system
  // each transport works on (the platform's own unless another is given).
  explicit CKtNTScsiBlockDevice(CKtDeviceReference* reference,
                                StorageFactory storage = &KtStorageSystem::Create);
  ~CKtNTScsiBlockDevice() override;

  std::unique_ptr<CKtScsi> CreateTransport() override;
  virtual void OpenDrive();
  // Replaces the operating system's partition layout by one entry for the partition of
  // blockCount blocks from firstBlock; called right before the MBR is written.
  void UpdateDriveLayout(uint32_t firstBlock, uint32_t blockCount) override;
  void DismountVolume() override;

 private:
  StorageFactory storage_;
};
