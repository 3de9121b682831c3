#include "CKtScsi_Nt.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "KtCheckedMultiply.h"
#include "KtDeviceTexts.h"
#include "KtErrorCodes.h"

CKtScsi_Nt::CKtScsi_Nt(std::unique_ptr<KtStorageSystem> system, KtVolumeTarget target,
                       std::string name)
    : CKtScsi(std::move(name)), system_(std::move(system)), target_(std::move(target)) {}

CKtScsi_Nt::~CKtScsi_Nt() = default;

int32_t CKtScsi_Nt::Initialize() { return kt::kSuccess; }

int32_t CKtScsi_Nt::Open() {
  if (volume_.IsValid()) {
    return kt::kSuccess;
  }
  volume_ = system_->OpenVolume(target_);
  if (!volume_.IsValid()) {
    systemError_ = system_->LastError();
    return kt::kInvalidDeviceHandle;
  }
  return kt::kSuccess;
}

KtStorageHandle CKtScsi_Nt::OpenDrive(uint32_t index) {
  KtStorageHandle drive = system_->OpenPhysicalDrive(index, target_.mode);
  if (!drive.IsValid() && target_.mode == KtOpenMode::kWrite &&
      system_->IsWriteProtectedError(system_->LastError())) {
    drive = system_->OpenPhysicalDrive(index, KtOpenMode::kReadOnly);
    writeProtected_ = drive.IsValid();
  }
  return drive;
}

int32_t CKtScsi_Nt::LockVolume() { return Lock(true); }

int32_t CKtScsi_Nt::UnlockVolume() { return Unlock(true); }

int32_t CKtScsi_Nt::Close() {
  // Whatever a failed run left pending still goes to the medium; the close reports nothing.
  FlushWrites();
  writeBehindDepth_ = 0;
  volume_.Reset();
  ReleaseDrive();
  return kt::kSuccess;
}

void CKtScsi_Nt::ReleaseDrive() {
  drive_.Reset();
  geometry_.reset();
  writeProtected_ = false;
}

int32_t CKtScsi_Nt::Retry(const std::function<bool()>& attempt, int32_t failureCode) {
  for (int i = 0; i < kAttempts; ++i) {
    if (attempt()) {
      return kt::kSuccess;
    }
    system_->Sleep(kRetryDelayMs);
  }
  return failureCode;
}

int32_t CKtScsi_Nt::Lock(bool useVolume) {
  return Retry([&] { return system_->Lock(Selected(useVolume)); }, kt::kFailedLock);
}

int32_t CKtScsi_Nt::Unlock(bool useVolume) {
  return Retry([&] { return system_->Unlock(Selected(useVolume)); }, kt::kFailedUnlock);
}

int32_t CKtScsi_Nt::Dismount(bool useVolume) {
  return Retry([&] { return system_->Dismount(Selected(useVolume)); }, kt::kFailedDismount);
}

int32_t CKtScsi_Nt::GetDeviceNumber(const KtStorageHandle& handle, KtDeviceNumber& number) {
  return system_->GetDeviceNumber(handle, number) ? kt::kSuccess : kt::kFailedIoControl;
}

int32_t CKtScsi_Nt::GetDriveGeometry(KtDiskGeometry& geometry) {
  if (!geometry_) {
    KtDiskGeometry asked;
    if (!system_->GetGeometry(drive_, asked)) {
      return kt::kFailedIoControl;
    }
    geometry_ = asked;
  }
  geometry = *geometry_;
  return kt::kSuccess;
}

int32_t CKtScsi_Nt::GetDriveLayout(KtDriveLayout& layout) {
  return system_->GetLayout(drive_, layout) ? kt::kSuccess : kt::kFailedIoControl;
}

bool CKtScsi_Nt::IsRemovableMedium() { return system_->IsRemovable(drive_); }

bool CKtScsi_Nt::IsWriteProtectedMedium() {
  return writeProtected_ || !system_->IsWritable(drive_.IsValid() ? drive_ : volume_);
}

bool CKtScsi_Nt::IsImageFile() {
  KtDeviceNumber number;
  return volume_.IsValid() && system_->GetDeviceNumber(volume_, number) &&
         number.deviceType == KtDeviceNumber::kImageFileDevice;
}

int32_t CKtScsi_Nt::FindPhysicalDrive() {
  if (!volume_.IsValid()) {
    Open();
  }
  ReleaseDrive();
  KtDeviceNumber volumeNumber;
  if (GetDeviceNumber(volume_, volumeNumber) != kt::kSuccess) {
    return kt::kFailedLocateScsiDevice;
  }
  for (uint32_t index = 0; index < kDriveSearchLimit; ++index) {
    drive_ = OpenDrive(index);
    if (!drive_.IsValid()) {
      continue;
    }
    KtDeviceNumber driveNumber;
    if (GetDeviceNumber(drive_, driveNumber) == kt::kSuccess &&
        driveNumber.deviceNumber == volumeNumber.deviceNumber) {
      return kt::kSuccess;
    }
    ReleaseDrive();
  }
  return kt::kFailedLocateScsiDevice;
}

std::vector<KtDiskUse> CKtScsi_Nt::UsesOfDisk() {
  KtDeviceNumber number;
  if (!volume_.IsValid() || !system_->GetDeviceNumber(volume_, number) ||
      number.deviceType != KtDeviceNumber::kDiskDevice) {
    return {};
  }
  std::vector<KtDiskUse> uses = system_->DiskUses();
  uses.erase(
      std::remove_if(uses.begin(), uses.end(),
                     [&](const KtDiskUse& use) { return use.deviceNumber != number.deviceNumber; }),
      uses.end());
  return uses;
}

std::string CKtScsi_Nt::SystemDiskRefusal() {
  for (const KtDiskUse& use : UsesOfDisk()) {
    if (use.system) {
      return kt::text::SystemDiskRefused(target_.Name(), use);
    }
  }
  return {};
}

// An image file is no disk at all, and a disk the system describes nothing of is taken for a
// fixed one: the run that may write it is the one that says so.
std::string CKtScsi_Nt::FixedDiskRefusal() {
  if (target_.mode != KtOpenMode::kWrite || target_.allowFixedDisk || IsImageFile()) {
    return {};
  }
  KtDiskTraits traits;
  if (system_->DescribeDisk(volume_, traits) && traits.IsCardLike()) {
    return {};
  }
  return kt::text::FixedDiskRefused(target_.Name(), traits);
}

std::optional<std::string> CKtScsi_Nt::SerialNumber() {
  return volume_.IsValid() ? system_->DiskSerial(volume_) : std::nullopt;
}

std::vector<KtDiskUse> CKtScsi_Nt::MountedFileSystems() {
  std::vector<KtDiskUse> mounted = UsesOfDisk();
  mounted.erase(
      std::remove_if(mounted.begin(), mounted.end(),
                     [](const KtDiskUse& use) { return use.kind != KtDiskUse::Kind::kMount; }),
      mounted.end());
  return mounted;
}

int32_t CKtScsi_Nt::SetDriveLayout(const KtDiskGeometry& geometry, uint32_t firstBlock,
                                   uint32_t blockCount) {
  if (target_.IsReadOnly() || writeProtected_) {
    return kt::kFailedIoControl;  // the system's view of a card only looked at stays as it is
  }
  // The system's temporary entry spans the first partition, from its first block for its
  // length in blocks; the MBR written right afterwards is the layout the card keeps.
  KtDriveLayout layout;
  layout.partitionCount = 4;
  layout.signature = 0;
  KtDriveLayout::Entry& first = layout.entries[0];
  first.startingOffset =
      static_cast<int64_t>(static_cast<uint64_t>(firstBlock) * geometry.bytesPerSector);
  first.partitionLength =
      static_cast<int64_t>(static_cast<uint64_t>(blockCount) * geometry.bytesPerSector);
  first.hiddenSectors = firstBlock;
  first.partitionNumber = 1;
  first.partitionType = 0x06;
  first.recognizedPartition = true;
  first.rewritePartition = true;
  for (uint32_t i = 1; i < layout.entries.size(); ++i) {
    layout.entries[i].partitionNumber = i + 1;
    layout.entries[i].rewritePartition = true;
  }
  system_->DeleteLayout(drive_);
  return system_->SetLayout(drive_, layout) ? kt::kSuccess : kt::kFailedIoControl;
}

bool CKtScsi_Nt::OnDrive(uint64_t offset, uint64_t bytes) {
  KtDiskGeometry geometry;
  uint64_t blocks = 0;
  if (GetDriveGeometry(geometry) != kt::kSuccess || !geometry.BlockCount(blocks)) {
    return false;
  }
  uint64_t limit = UINT64_MAX;
  kt::CheckedMultiply(blocks, geometry.bytesPerSector, limit);  // beyond 64 bits: no limit
  return bytes <= limit && offset <= limit - bytes;
}

int32_t CKtScsi_Nt::WriteFrom(const uint8_t* data, uint32_t count, uint32_t first,
                              uint32_t blockSize) {
  const uint64_t offset = static_cast<uint64_t>(first) * blockSize;
  const uint64_t total = static_cast<uint64_t>(count) * blockSize;
  if (target_.IsReadOnly() || writeProtected_ || !OnDrive(offset, total)) {
    return kt::kFailedWriteSector;
  }
  const uint64_t portion = static_cast<uint64_t>(blockSize) * kWritePortionBlocks;
  for (uint64_t done = 0; done < total;) {
    const uint64_t step = std::min(portion, total - done);
    if (!system_->WriteAt(drive_, offset + done, data + done, step)) {
      return kt::kFailedWriteSector;
    }
    done += step;
  }
  if (total != 0) {
    writesPending_ = true;
  }
  return writeBehindDepth_ != 0 ? kt::kSuccess : FlushWrites();
}

void CKtScsi_Nt::BeginWriteBehind() { ++writeBehindDepth_; }

int32_t CKtScsi_Nt::EndWriteBehind() {
  if (writeBehindDepth_ > 0) {
    --writeBehindDepth_;
  }
  return writeBehindDepth_ != 0 ? kt::kSuccess : FlushWrites();
}

int32_t CKtScsi_Nt::FlushWrites() {
  if (!writesPending_) {
    return kt::kSuccess;
  }
  if (!system_->Flush(drive_)) {
    return kt::kFailedWriteSector;
  }
  writesPending_ = false;
  return kt::kSuccess;
}

int32_t CKtScsi_Nt::ReadInto(uint8_t* data, uint32_t count, uint32_t first, uint32_t blockSize) {
  const uint64_t offset = static_cast<uint64_t>(first) * blockSize;
  const uint64_t total = static_cast<uint64_t>(count) * blockSize;
  if (!OnDrive(offset, total)) {
    return kt::kFailedReadSector;
  }
  if (const int32_t flushed = FlushWrites(); flushed != kt::kSuccess) {
    return flushed;
  }
  if (total == 0) {
    return kt::kSuccess;
  }
  // Read aside first: a read that fails part way leaves the caller's buffer as it was. The
  // buffer aside is kept from read to read (a new one for each piece cost its pages' faults)
  // and aligned, so that the system may read into it past the page cache.
  readAside_.Reserve(total);
  if (!system_->ReadAt(drive_, offset, readAside_.Data(), total)) {
    return kt::kFailedReadSector;
  }
  std::memcpy(data, readAside_.Data(), total);
  return kt::kSuccess;
}

int32_t CKtScsi_Nt::WriteBlocks(const CKtByteArray& data, uint32_t count, uint32_t first,
                                uint32_t blockSize) {
  // An array shorter than the request would put bytes on the card that the caller never gave.
  if (data.GetSize() < static_cast<uint64_t>(count) * blockSize) {
    return kt::kFailedWriteSector;
  }
  return WriteFrom(data.Data(), count, first, blockSize);
}

int32_t CKtScsi_Nt::ReadBlocks(CKtByteArray& data, uint32_t count, uint32_t first,
                               uint32_t blockSize) {
  if (data.GetSize() < static_cast<uint64_t>(count) * blockSize) {
    return kt::kFailedReadSector;
  }
  return ReadInto(data.Data(), count, first,
                  blockSize);  // a failed read leaves the array as it was
}
