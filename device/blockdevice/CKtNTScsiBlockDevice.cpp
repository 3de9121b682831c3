#include "CKtNTScsiBlockDevice.h"

#include <stdexcept>
#include <utility>

#include "CKtScsi_Nt.h"
#include "KtDeviceTexts.h"
#include "kt_error.h"

CKtNTScsiBlockDevice::CKtNTScsiBlockDevice(CKtDeviceReference* reference, KtStorageFactory storage)
    : CKtScsiBlockDevice(reference), storage_(std::move(storage)) {}

CKtNTScsiBlockDevice::~CKtNTScsiBlockDevice() = default;

std::unique_ptr<CKtScsi> CKtNTScsiBlockDevice::CreateTransport() {
  KtVolumeTarget target = GetReference()->GetVolumeTarget();
  target.mode = openMode_;
  target.allowFixedDisk = allowFixedDisk_;
  std::unique_ptr<KtStorageSystem> system = storage_ ? storage_() : nullptr;
  if (system == nullptr) {
    return nullptr;
  }
  const std::string refusal = system->PrepareVolume(target);
  if (!refusal.empty()) {
    throw std::runtime_error(refusal);
  }
  return std::make_unique<CKtScsi_Nt>(std::move(system), std::move(target), "CKtScsi_Nt");
}

void CKtNTScsiBlockDevice::OpenDrive(KtOpenMode mode) {
  openMode_ = mode;
  Open();
  CKtScsi& transport = *Transport();
  // A write-protected card is refused by the run before anything is done to it: neither its
  // file systems are dismounted nor is it locked.
  const bool write = mode == KtOpenMode::kWrite && !transport.IsWriteProtectedMedium();
  if (write) {
    ThrowIfError(transport.Dismount(true));
  }
  ThrowIfError(transport.FindPhysicalDrive());
  if (write && !transport.IsWriteProtectedMedium()) {
    ThrowIfError(transport.Lock(false));
    ThrowIfError(transport.Dismount(false));
  }
  KtDiskGeometry geometry;
  ThrowIfError(transport.GetDriveGeometry(geometry));
  uint64_t blocks = 0;
  if (!geometry.BlockCount(blocks) || blocks > UINT32_MAX) {
    throw std::runtime_error(kt::text::kCardTooLarge);
  }
  blockSize_ = geometry.bytesPerSector;
  blockCount_ = static_cast<uint32_t>(blocks);
  removable_ = transport.IsRemovableMedium();
}

void CKtNTScsiBlockDevice::UpdateDriveLayout(uint32_t firstBlock, uint32_t blockCount) {
  if (!IsOpen()) {
    return;
  }
  KtDiskGeometry geometry;
  ThrowIfError(Transport()->GetDriveGeometry(geometry));  // the one kept since OpenDrive
  ThrowIfError(Transport()->SetDriveLayout(geometry, firstBlock, blockCount));
}

void CKtNTScsiBlockDevice::DismountVolume() {
  if (IsOpen() && openMode_ == KtOpenMode::kWrite) {
    Transport()->Dismount(true);
  }
}
