#include "CKtScsiBlockDevice.h"

#include <cctype>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "KtDeviceTexts.h"
#include "KtErrorCodes.h"
#include "KtImageFileTexts.h"
#include "KtOutputSink.h"
#include "kt_error.h"

CKtScsiBlockDevice::CKtScsiBlockDevice(CKtDeviceReference* reference) : CKtBlockDevice(reference) {}

CKtScsiBlockDevice::~CKtScsiBlockDevice() {
  try {
    if (IsOpen()) {
      Close();
    }
  } catch (...) {
    // The transport has been released; a destructor reports nothing further.
  }
}

uint32_t CKtScsiBlockDevice::GetBlockSize() { return blockSize_; }

uint32_t CKtScsiBlockDevice::GetBlockCount() { return blockCount_; }

bool CKtScsiBlockDevice::IsOpen() { return transport_ != nullptr; }

bool CKtScsiBlockDevice::IsRemovable() { return removable_; }

bool CKtScsiBlockDevice::IsWriteProtected() {
  return transport_ != nullptr && transport_->IsWriteProtectedMedium();
}

bool CKtScsiBlockDevice::IsImageFile() {
  return transport_ != nullptr && transport_->IsImageFile();
}

std::optional<std::string> CKtScsiBlockDevice::SerialNumber() {
  return IsOpen() ? transport_->SerialNumber() : std::nullopt;
}

std::vector<KtDiskUse> CKtScsiBlockDevice::MountedFileSystems() {
  return IsOpen() ? transport_->MountedFileSystems() : std::vector<KtDiskUse>{};
}

void CKtScsiBlockDevice::Open() {
  transport_ = CreateTransport();
  if (transport_ == nullptr) {
    throw std::runtime_error(kt::text::kFailedCreateScsi);
  }
  ThrowIfError(transport_->Initialize());
  const int32_t opened = transport_->Open();
  if (opened == kt::kInvalidDeviceHandle) {
    ThrowIfPathNotOpened();
  }
  ThrowIfError(opened);
  // The system disk first: -allow-fixed never lifts that refusal.
  for (std::string refusal : {transport_->SystemDiskRefusal(), transport_->FixedDiskRefusal()}) {
    if (!refusal.empty()) {
      // Nothing is locked yet: release the transport, so that closing has nothing to unlock.
      transport_.reset();
      throw std::runtime_error(refusal);
    }
  }
  if (openMode_ == KtOpenMode::kWrite) {
    ThrowIfError(transport_->LockVolume());
  }
}

void CKtScsiBlockDevice::ThrowIfPathNotOpened() {
  if (GetReference()->GetKind() != CKtDeviceReference::Kind::DevicePath) {
    return;  // a drive letter keeps the library's code
  }
  const KtVolumeTarget target = GetReference()->GetVolumeTarget();
  const std::string& path = target.path;
  std::string reason = std::system_category().message(transport_->GetSystemError());
  while (!reason.empty() && std::isspace(static_cast<unsigned char>(reason.back()))) {
    reason.pop_back();  // the system's text may end with a line break
  }
  // A path that does not exist in an existing folder is where -size would make an image file.
  std::error_code ignored;
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  // A report given -size has created nothing there: the hint would only repeat it.
  const bool creatable = target.imageSize == 0 && !std::filesystem::exists(path, ignored) &&
                         (folder.empty() || std::filesystem::is_directory(folder, ignored));
  const std::string line = kt::text::CannotOpenDevice(path, reason, creatable);
  // Nothing was opened or locked: release the transport now, so that closing the device does
  // not try to unlock a volume it never held and add a second line to this one.
  transport_.reset();
  throw std::runtime_error(line);
}

void CKtScsiBlockDevice::Close() {
  if (!IsOpen()) {
    return;
  }
  if (openMode_ == KtOpenMode::kWrite && transport_->UnlockVolume() != 0) {
    Output().PrintWarning(kt::text::kUnlockWarning);
  }
  const int32_t result = transport_->Close();
  transport_.reset();
  ThrowIfError(result);
}

CKtScsi& CKtScsiBlockDevice::OpenTransport() {
  if (transport_ == nullptr) {
    throw std::runtime_error(kt::text::kDeviceNotOpen);
  }
  return *transport_;
}

void CKtScsiBlockDevice::ReadBlocks(uint32_t first, uint32_t count, uint8_t* data) {
  ThrowIfError(OpenTransport().ReadInto(data, count, first, blockSize_));
}

void CKtScsiBlockDevice::BeginWriteBehind() {
  if (IsOpen()) {
    transport_->BeginWriteBehind();
  }
}

void CKtScsiBlockDevice::EndWriteBehind() {
  if (IsOpen()) {
    ThrowIfError(transport_->EndWriteBehind());
  }
}

void CKtScsiBlockDevice::FlushWrites() {
  if (IsOpen()) {
    ThrowIfError(transport_->FlushWrites());
  }
}

void CKtScsiBlockDevice::WriteBlocks(uint32_t first, uint32_t count, const uint8_t* data) {
  ThrowIfError(OpenTransport().WriteFrom(data, count, first, blockSize_));
}
