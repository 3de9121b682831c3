#include "CKtBlockDevice.h"

#include <stdexcept>

#include "KtDeviceTexts.h"
#include "KtOutputSink.h"
#include "KtWriteBehind.h"
#include "WriteProgress.h"

CKtBlockDevice::CKtBlockDevice(CKtDeviceReference* reference)
    : reference_(reference), output_(&KtOutputSink::Dropping()) {
  if (reference_ == nullptr) {
    throw std::runtime_error(kt::text::kInvalidDeviceReference);
  }
}

CKtBlockDevice::~CKtBlockDevice() = default;

void CKtBlockDevice::CheckArraySize(uint32_t count, const CKtByteArray& data) {
  const uint32_t blockSize = GetBlockSize();
  if (blockSize == 0) {
    throw std::runtime_error(kt::text::kInvalidBlockSize);
  }
  if (data.GetSize() < static_cast<uint64_t>(count) * blockSize) {
    throw std::range_error(kt::text::kDataTooSmall);
  }
}

void CKtBlockDevice::ReadBlocks(uint32_t first, uint32_t count, CKtByteArray& data) {
  CheckArraySize(count, data);
  ReadBlocks(first, count, data.Data());
}

void CKtBlockDevice::WriteBlocks(uint32_t first, uint32_t count, const CKtByteArray& data) {
  KtWriteBehind behind(*this);
  WritePieces(first, count, data);
  behind.Complete();
}

void CKtBlockDevice::WritePieces(uint32_t first, uint32_t count, const CKtByteArray& data) {
  CheckArraySize(count, data);
  const uint32_t blockSize = GetBlockSize();
  const uint32_t chunk = kWriteChunkBytes / blockSize;  // 0 for blocks above 1 MiB: no split
  if (chunk == 0 || count < chunk) {
    WriteBlocks(first, count, data.Data());
    return;
  }
  WriteProgress progress(Output());
  const uint64_t totalBytes = static_cast<uint64_t>(count) * blockSize;
  // 64-bit counting: the last piece may carry the count past 2^32 - 1.
  for (uint64_t done = 0; done < count; done += chunk) {
    const uint8_t* piece = data.Data() + done * blockSize;
    const auto at = static_cast<uint32_t>(first + done);
    if (count - done < chunk) {
      WriteBlocks(at, static_cast<uint32_t>(count - done), piece);
      progress.ShowComplete(totalBytes);
    } else {
      WriteBlocks(at, chunk, piece);
      progress.Show((done + chunk) * blockSize, totalBytes);
    }
  }
}

void CKtBlockDevice::ReadBlock(uint32_t block, CKtByteArray& data) { ReadBlocks(block, 1, data); }

void CKtBlockDevice::ReadBlock(uint32_t block, uint8_t* data) { ReadBlocks(block, 1, data); }

void CKtBlockDevice::WriteBlock(uint32_t block, const CKtByteArray& data) {
  WriteBlocks(block, 1, data);
}

void CKtBlockDevice::WriteBlock(uint32_t block, const uint8_t* data) {
  WriteBlocks(block, 1, data);
}

bool CKtBlockDevice::IsRemovable() { return false; }

bool CKtBlockDevice::IsWriteProtected() { return false; }

void CKtBlockDevice::Inquiry(uint8_t* /*reply*/) {
  throw std::runtime_error(kt::text::kNoScsiCommands);
}

void CKtBlockDevice::ReadCapacity(uint32_t& /*lastBlockAddress*/, uint32_t& /*blockLength*/) {
  throw std::runtime_error(kt::text::kNoScsiCommands);
}

void CKtBlockDevice::UpdateDriveLayout(uint32_t /*firstBlock*/, uint32_t /*blockCount*/) {}

void CKtBlockDevice::DismountVolume() {}

std::vector<KtDiskUse> CKtBlockDevice::MountedFileSystems() { return {}; }

std::optional<std::string> CKtBlockDevice::SerialNumber() { return std::nullopt; }

void CKtBlockDevice::BeginWriteBehind() {}

void CKtBlockDevice::EndWriteBehind() {}

void CKtBlockDevice::FlushWrites() {}

bool CKtBlockDevice::IsImageFile() { return false; }

KtOutputSink& CKtBlockDevice::Output() { return *output_; }

void CKtBlockDevice::SetOutput(KtOutputSink& sink) { output_ = &sink; }
