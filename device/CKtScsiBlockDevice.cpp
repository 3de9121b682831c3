#include "CKtScsiBlockDevice.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <stdexcept>

#include "CKtScsi_Nt.h"
#include "KtDeviceTexts.h"
#include "KtErrorCodes.h"
#include "KtImageFileTexts.h"
#include "KtWriteBehind.h"
#include "kt_error.h"

namespace {

// Bytes of a transfer through the transport's byte-array commands, which count them in 32 bits.
uint32_t TransferBytes(uint32_t count, uint32_t blockSize) {
  const uint64_t bytes = static_cast<uint64_t>(count) * blockSize;
  if (bytes > UINT32_MAX) {
    throw std::range_error(kt::text::kTransferTooLarge);
  }
  return static_cast<uint32_t>(bytes);
}

}  // namespace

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
  if (std::string refusal = transport_->SystemDiskRefusal(); !refusal.empty()) {
    // Nothing is locked yet: release the transport, so that closing has nothing to unlock.
    transport_.reset();
    throw std::runtime_error(refusal);
  }
  if (openMode_ == KtOpenMode::kWrite) {
    ThrowIfError(transport_->LockVolume());
  }
}

void CKtScsiBlockDevice::ThrowIfPathNotOpened() {
  const auto* nt = dynamic_cast<const CKtScsi_Nt*>(transport_.get());
  if (nt == nullptr || nt->GetTarget().IsLetter()) {
    return;  // a drive letter keeps the library's code
  }
  const std::string& path = nt->GetTarget().path;
  std::string reason = std::system_category().message(nt->GetSystemError());
  while (!reason.empty() && std::isspace(static_cast<unsigned char>(reason.back()))) {
    reason.pop_back();  // the system's text may end with a line break
  }
  // A path that does not exist in an existing folder is where -size would make an image file.
  std::error_code ignored;
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  const bool creatable = !std::filesystem::exists(path, ignored) &&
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
    std::printf("%s", kt::text::kUnlockWarning);
    std::fflush(stdout);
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
  CKtScsi& transport = OpenTransport();
  if (auto* nt = dynamic_cast<CKtScsi_Nt*>(&transport)) {
    ThrowIfError(nt->ReadInto(data, count, first, blockSize_));
    return;
  }
  const uint32_t bytes = TransferBytes(count, blockSize_);
  CKtByteArray buffer(bytes, "CKtByteArray");
  ThrowIfError(transport.ReadBlocks(buffer, count, first, blockSize_));
  ThrowIfError(buffer.GetBytes(data, bytes, 0));
}

void CKtScsiBlockDevice::WriteBlocks(uint32_t first, uint32_t count, const CKtByteArray& data) {
  KtWriteBehind behind(*this);
  CKtBlockDevice::WriteBlocks(first, count, data);
  behind.Complete();
}

void CKtScsiBlockDevice::BeginWriteBehind() {
  if (auto* nt = dynamic_cast<CKtScsi_Nt*>(Transport())) {
    nt->BeginWriteBehind();
  }
}

void CKtScsiBlockDevice::EndWriteBehind() {
  if (auto* nt = dynamic_cast<CKtScsi_Nt*>(Transport())) {
    ThrowIfError(nt->EndWriteBehind());
  }
}

void CKtScsiBlockDevice::WriteBlocks(uint32_t first, uint32_t count, const uint8_t* data) {
  CKtScsi& transport = OpenTransport();
  if (auto* nt = dynamic_cast<CKtScsi_Nt*>(&transport)) {
    ThrowIfError(nt->WriteFrom(data, count, first, blockSize_));
    return;
  }
  const uint32_t bytes = TransferBytes(count, blockSize_);
  CKtByteArray buffer(bytes, "CKtByteArray");
  ThrowIfError(buffer.SetBytes(data, bytes, 0));
  ThrowIfError(transport.WriteBlocks(buffer, count, first, blockSize_));
}
