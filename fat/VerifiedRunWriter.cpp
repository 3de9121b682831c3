/*
 * Cuts data or zero fill into runs and sends each through WriteRun, which writes it and compares
 * what the device gives back. The calls share zeros_ and readBack_, so calls on one object must
 * not overlap. Between calls zeros_ has to be all zero, since every zero run is sent straight from
 * it.
 */
#include "VerifiedRunWriter.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace {

constexpr uint32_t kRunBytes = 0x100000;

}  // namespace

// With 512-byte blocks a run is 2048 blocks. A block larger than 1 MiB divides to 0, which max
// raises to one block per run.
VerifiedRunWriter::VerifiedRunWriter(CKtBlockDevice& device)
    : device_(device),
      blockSize_(device.GetBlockSize()),
      runBlocks_(std::max(1u, kRunBytes / blockSize_)),
      zeros_(runBlocks_ * blockSize_),
      readBack_(runBlocks_ * blockSize_) {}

void VerifiedRunWriter::Write(uint32_t first, const CKtByteArray& blocks) {
  Write(first, blocks.Data(), blocks.GetSize());
}

void VerifiedRunWriter::Write(uint32_t first, const uint8_t* data, uint64_t bytes) {
  // Bytes after the last whole block are not written: 1300 bytes in blocks of 512 give 2 blocks,
  // and 276 bytes stay behind.
  const auto count = static_cast<uint32_t>(bytes / blockSize_);
  for (uint32_t done = 0; done < count;) {
    const uint32_t run = std::min(runBlocks_, count - done);
    WriteRun(first + done, run, data + static_cast<uint64_t>(done) * blockSize_);
    done += run;
  }
}

void VerifiedRunWriter::WriteZeroed(uint32_t first, uint32_t count, const uint8_t* lead,
                                    uint64_t leadBytes) {
  if (leadBytes <= blockSize_) {
    CKtByteArray block(static_cast<uint32_t>(leadBytes));
    std::copy_n(lead, leadBytes, block.Data());
    WriteZeroed(first, count, block);
    return;
  }
  // Rounds up: a lead of 1300 bytes takes 1299 / 512 + 1 = 3 blocks of 512. The cap at count cuts
  // off a lead longer than the region.
  const uint64_t leadBlocks = std::min<uint64_t>((leadBytes - 1) / blockSize_ + 1, count);
  std::vector<uint8_t> blocks(static_cast<std::size_t>(leadBlocks) * blockSize_, 0);
  std::copy_n(lead, std::min<uint64_t>(leadBytes, blocks.size()), blocks.begin());
  Write(first, blocks.data(), blocks.size());
  const CKtByteArray none;
  WriteZeroed(first + static_cast<uint32_t>(leadBlocks), count - static_cast<uint32_t>(leadBlocks),
              none);
}

void VerifiedRunWriter::WriteZeroed(uint32_t first, uint32_t count, const CKtByteArray& lead) {
  const uint32_t leadBytes = std::min(lead.GetSize(), blockSize_);
  for (uint32_t done = 0; done < count;) {
    const uint32_t run = std::min(runBlocks_, count - done);
    if (done == 0 && leadBytes != 0) {
      std::copy_n(lead.Data(), leadBytes, zeros_.Data());
      try {
        WriteRun(first, run, zeros_.Data());
      } catch (...) {
        // The lead was only lent to zeros_; left there, it would go out again at the head of later
        // zero runs.
        std::fill_n(zeros_.Data(), leadBytes, uint8_t{0});
        throw;
      }
      std::fill_n(zeros_.Data(), leadBytes, uint8_t{0});
    } else {
      WriteRun(first + done, run, zeros_.Data());
    }
    done += run;
  }
}

void VerifiedRunWriter::WriteRun(uint32_t first, uint32_t count, const uint8_t* data) {
  const uint64_t bytes = static_cast<uint64_t>(count) * blockSize_;
  device_.WriteBlocks(first, count, data);
  // Cleared before the read because runs in a row can carry the same bytes, as zero runs do, and
  // what an earlier read left would then compare equal.
  readBack_.Clear();
  device_.ReadBlocks(first, count, readBack_);
  if (!std::equal(data, data + bytes, readBack_.Data())) {
    throw std::runtime_error("read back verify failure");
  }
}
