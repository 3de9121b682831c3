#include "CKtScsi.h"

#include <optional>
#include <stdexcept>
#include <utility>

#include "KtDeviceTexts.h"
#include "KtErrorCodes.h"

namespace {

// Bytes of a transfer through the byte-array commands, which count them in 32 bits.
uint32_t TransferBytes(uint32_t count, uint32_t blockSize) {
  const uint64_t bytes = static_cast<uint64_t>(count) * blockSize;
  if (bytes > UINT32_MAX) {
    throw std::range_error(kt::text::kTransferTooLarge);
  }
  return static_cast<uint32_t>(bytes);
}

}  // namespace

CKtScsi::CKtScsi(std::string name) : CKtBase(std::move(name)) {}

CKtScsi::~CKtScsi() = default;

int32_t CKtScsi::GetDriveLayout(KtDriveLayout& /*layout*/) { return kt::kSuccess; }

int32_t CKtScsi::FindPhysicalDrive() { return kt::kSuccess; }

int32_t CKtScsi::Lock(bool /*useVolume*/) { return kt::kSuccess; }

int32_t CKtScsi::Unlock(bool /*useVolume*/) { return kt::kSuccess; }

int32_t CKtScsi::Dismount(bool /*useVolume*/) { return kt::kSuccess; }

int32_t CKtScsi::SetDriveLayout(const KtDiskGeometry& /*geometry*/, uint32_t /*firstBlock*/,
                                uint32_t /*blockCount*/) {
  return kt::kSuccess;
}

int32_t CKtScsi::ReadInto(uint8_t* data, uint32_t count, uint32_t first, uint32_t blockSize) {
  const uint32_t bytes = TransferBytes(count, blockSize);
  CKtByteArray buffer(bytes, "CKtByteArray");
  const int32_t result = ReadBlocks(buffer, count, first, blockSize);
  if (result != kt::kSuccess) {
    return result;
  }
  return buffer.GetBytes(data, bytes, 0);
}

int32_t CKtScsi::WriteFrom(const uint8_t* data, uint32_t count, uint32_t first,
                           uint32_t blockSize) {
  const uint32_t bytes = TransferBytes(count, blockSize);
  CKtByteArray buffer(bytes, "CKtByteArray");
  const int32_t put = buffer.SetBytes(data, bytes, 0);
  if (put != kt::kSuccess) {
    return put;
  }
  return WriteBlocks(buffer, count, first, blockSize);
}

void CKtScsi::BeginWriteBehind() {}

int32_t CKtScsi::EndWriteBehind() { return kt::kSuccess; }

int32_t CKtScsi::FlushWrites() { return kt::kSuccess; }

bool CKtScsi::IsRemovableMedium() { return false; }

bool CKtScsi::IsWriteProtectedMedium() { return false; }

bool CKtScsi::IsImageFile() { return false; }

std::string CKtScsi::SystemDiskRefusal() { return {}; }

std::string CKtScsi::FixedDiskRefusal() { return {}; }

std::vector<KtDiskUse> CKtScsi::MountedFileSystems() { return {}; }

std::optional<std::string> CKtScsi::SerialNumber() { return std::nullopt; }
