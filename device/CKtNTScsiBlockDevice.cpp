#include "CKtNTScsiBlockDevice.h"

#include <stdexcept>
#include <utility>

#include "CKtDevicePath.h"
#include "CKtDriveLetter.h"
#include "CKtScsi_Nt.h"
#include "KtDeviceTexts.h"
#include "kt_error.h"

CKtNTScsiBlockDevice::CKtNTScsiBlockDevice(CKtDeviceReference* reference, StorageFactory storage)
    : CKtScsiBlockDevice(reference), storage_(std::move(storage)) {}

CKtNTScsiBlockDevice::~CKtNTScsiBlockDevice() = default;

std::unique_ptr<CKtScsi> CKtNTScsiBlockDevice::CreateTransport() {
  KtVolumeTarget target;
  if (const auto* letter = dynamic_cast<const CKtDriveLetter*>(GetReference())) {
    target = KtVolumeTarget::ForLetter(static_cast<char16_t>(static_cast<unsigned char>(letter->GetLetter())),
                                       openMode_);
  } else if (const auto* path = dynamic_cast<const CKtDevicePath*>(GetReference())) {
    target = KtVolumeTarget::ForPath(path->GetPath(), path->GetImageSize(), openMode_);
  } else {
    throw std::runtime_error(kt::text::kInvalidReferenceType);
  }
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
  auto* nt = dynamic_cast<CKtScsi_Nt*>(Transport());
  if (nt == nullptr) {
    return;
  }
  const bool write = mode == KtOpenMode::kWrite;
  if (write) {
    ThrowIfError(nt->Dismount(true));
  }
  ThrowIfError(nt->FindPhysicalDrive());
  if (write) {
    ThrowIfError(nt->Lock(false));
    ThrowIfError(nt->Dismount(false));
  }
  KtDiskGeometry geometry;
  ThrowIfError(nt->GetDriveGeometry(geometry));
  uint64_t blocks = 0;
  if (!geometry.BlockCount(blocks) || blocks > UINT32_MAX) {
    throw std::runtime_error(kt::text::kCardTooLarge);
  }
  blockSize_ = geometry.bytesPerSector;
  blockCount_ = static_cast<uint32_t>(blocks);
  removable_ = nt->IsRemovableMedium();
}

void CKtNTScsiBlockDevice::UpdateDriveLayout(uint32_t firstBlock, uint32_t blockCount) {
  auto* nt = dynamic_cast<CKtScsi_Nt*>(Transport());
  if (nt == nullptr) {
    return;
  }
  KtDiskGeometry geometry;
  ThrowIfError(nt->GetDriveGeometry(geometry));
  ThrowIfError(nt->SetDriveLayout(geometry, firstBlock, blockCount));
}

std::vector<KtDiskUse> CKtNTScsiBlockDevice::MountedFileSystems() {
  auto* nt = dynamic_cast<CKtScsi_Nt*>(Transport());
  return nt != nullptr ? nt->MountedFileSystems() : std::vector<KtDiskUse>{};
}

void CKtNTScsiBlockDevice::DismountVolume() {
  if (openMode_ != KtOpenMode::kWrite) {
    return;
  }
  if (auto* nt = dynamic_cast<CKtScsi_Nt*>(Transport())) {
    nt->Dismount(true);
  }
}
