#include "CKtBlockDevice.h"

#include <cstdio>
#include <stdexcept>

CKtBlockDevice::CKtBlockDevice(CKtDeviceReference* reference) : reference_(reference) {
  if (reference_ == nullptr) {
    throw std::runtime_error("invalid device reference");
  }
}

CKtBlockDevice::~CKtBlockDevice() = default;

void CKtBlockDevice::CheckArraySize(uint32_t count, const CKtByteArray& data) {
  const uint32_t blockSize = GetBlockSize();
  // With a block size of 0 the product below would be 0 and any array would pass; WriteBlocks also
  // divides by this size after the check.
  if (blockSize == 0) {
    throw std::runtime_error("invalid block size 0");
  }
  // The product needs 64 bits: 8388608 blocks of 512 bytes make 2^32, which would wrap to 0 in 32
  // bits and let an empty array through.
  if (data.GetSize() < static_cast<uint64_t>(count) * blockSize) {
    throw std::range_error("data is too small");
  }
}

void CKtBlockDevice::ReadBlocks(uint32_t first, uint32_t count, CKtByteArray& data) {
  CheckArraySize(count, data);
  ReadBlocks(first, count, data.Data());
}

void CKtBlockDevice::WriteBlocks(uint32_t first, uint32_t count, const CKtByteArray& data) {
  CheckArraySize(count, data);
  const uint32_t blockSize = GetBlockSize();
  const uint32_t chunk = kWriteChunkBytes / blockSize;
  if (chunk == 0 || count < chunk) {
    WriteBlocks(first, count, data.Data());
    return;
  }
  uint32_t done = 0;
  uint32_t lastPercent = 0;
  while (done < count) {
    const uint8_t* piece = data.Data() + static_cast<uint64_t>(done) * blockSize;
    if (count - done < chunk) {
      WriteBlocks(first + done, count - done, piece);
      std::printf("write 100%%\r");
    } else {
      WriteBlocks(first + done, chunk, piece);
      const auto percent = static_cast<uint32_t>((static_cast<uint64_t>(done) + chunk) * 100 / count);
      if (percent != lastPercent) {
        std::printf("write %d%%\r", static_cast<int>(percent));
        lastPercent = percent;
      }
    }
    std::fflush(stdout);
    done += chunk;
    if (done < chunk) {
      break;  // the block count is near 2^32 and the sum wrapped: every block has been written
    }
  }
}

void CKtBlockDevice::ReadBlock(uint32_t block, CKtByteArray& data) { ReadBlocks(block, 1, data); }

void CKtBlockDevice::ReadBlock(uint32_t block, uint8_t* data) { ReadBlocks(block, 1, data); }

void CKtBlockDevice::WriteBlock(uint32_t block, const CKtByteArray& data) { WriteBlocks(block, 1, data); }

void CKtBlockDevice::WriteBlock(uint32_t block, const uint8_t* data) { WriteBlocks(block, 1, data); }
