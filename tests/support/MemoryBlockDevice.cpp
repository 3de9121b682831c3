/*
 * Emulates a block device over a sparse map of pieces, with CopyOut and CopyIn moving the bytes. A
 * raw read or write first takes its call number from the counters, then passes Check, which throws
 * before data moves; a read may then have bytes inverted in the caller's buffer. The content
 * accessors and image functions go round Check, so faults, counters and the open flag do not
 * affect them.
 */
#include "MemoryBlockDevice.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "CKtDevicePath.h"
#include "KtErrorCodes.h"
#include "kt_error.h"

namespace {

// The reference every in-memory card points to; it names nothing that could be opened.
CKtDeviceReference* MemoryReference() {
  // Static, so the pointer given to the base class stays good after the constructor returns.
  static CKtDevicePath reference("(memory card)");
  return &reference;
}

template <typename T>
bool Contains(const std::vector<T>& values, T value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

}  // namespace

MemoryBlockDevice::MemoryBlockDevice(uint32_t blockSize, uint32_t blockCount)
    : CKtBlockDevice(MemoryReference()), blockSize_(blockSize), blockCount_(blockCount) {}

MemoryBlockDevice::~MemoryBlockDevice() = default;

bool MemoryBlockDevice::Touches(uint32_t first, uint32_t count, uint32_t block) {
  // The range is half open: first 10 with count 5 touches block 14 but not 15. The sum is taken in
  // 64 bits because a range near the top of uint32_t would wrap.
  return block >= first && static_cast<uint64_t>(block) < static_cast<uint64_t>(first) + count;
}

// The order decides which error wins: a closed device reports the invalid handle even when the
// range or an armed fault would also fail the call.
void MemoryBlockDevice::Check(bool isWrite, uint32_t first, uint32_t count,
                              uint64_t callNumber) const {
  const int32_t code = isWrite ? kt::kFailedWriteSector : kt::kFailedReadSector;
  if (!open_) {
    throw kt_error(kt::kInvalidDeviceHandle);
  }
  // On a card of 8 blocks, first 6 with count 2 passes and count 3 fails; the 64-bit sum cannot
  // wrap.
  if (static_cast<uint64_t>(first) + count > blockCount_) {
    throw kt_error(code);
  }
  if (Contains(isWrite ? failWriteCalls_ : failReadCalls_, callNumber)) {
    throw kt_error(code);
  }
  for (uint32_t block : isWrite ? failWriteBlocks_ : failReadBlocks_) {
    if (Touches(first, count, block)) {
      throw kt_error(code);
    }
  }
}

void MemoryBlockDevice::ReadBlocks(uint32_t first, uint32_t count, uint8_t* data) {
  // Counted before Check, so a failing call uses up its number: if call 2 fails, the retry is call
  // 3.
  const uint64_t callNumber = ++counters_.readCalls;
  Check(false, first, count, callNumber);
  const uint64_t offset = static_cast<uint64_t>(first) * blockSize_;
  const uint64_t length = static_cast<uint64_t>(count) * blockSize_;
  CopyOut(offset, data, length);
  counters_.blocksRead += count;
  // The offset counts from the start of the request, and one past its end changes nothing.
  if (auto it = corruptReadCalls_.find(callNumber);
      it != corruptReadCalls_.end() && it->second < length) {
    data[it->second] = static_cast<uint8_t>(~data[it->second]);
  }
  for (const auto& [block, byte] : corruptBlocks_) {
    if (Touches(first, count, block) && byte < blockSize_) {
      // With 512-byte blocks, byte 3 of block 12 in a read starting at block 10 is data[2 * 512 +
      // 3], or 1027. If the call's own corruption hits the same byte, the two inversions cancel
      // out.
      uint8_t& target = data[static_cast<uint64_t>(block - first) * blockSize_ + byte];
      target = static_cast<uint8_t>(~target);
    }
  }
}

void MemoryBlockDevice::WriteBlocks(uint32_t first, uint32_t count, const uint8_t* data) {
  const uint64_t callNumber = ++counters_.writeCalls;
  // Logged before Check so that refused requests appear too; the log's length then matches the
  // number of write calls.
  writeLog_.push_back({first, count});
  Check(true, first, count, callNumber);
  CopyIn(static_cast<uint64_t>(first) * blockSize_, data,
         static_cast<uint64_t>(count) * blockSize_);
  counters_.blocksWritten += count;
}

void MemoryBlockDevice::UpdateDriveLayout(uint32_t firstBlock, uint32_t blockCount) {
  // The log's length dates the update: 3 means it came after the third write request.
  layoutUpdates_.push_back({firstBlock, blockCount, writeLog_.size()});
}

void MemoryBlockDevice::DismountVolume() { ++counters_.dismounts; }

void MemoryBlockDevice::BeginWriteBehind() { ++writeBehindDepth_; }

void MemoryBlockDevice::EndWriteBehind() {
  if (writeBehindDepth_ == 0) {
    throw std::logic_error("MemoryBlockDevice: write-behind ended without a begin");
  }
  // With two scopes open, the first end takes the depth from 2 to 1 and just the second one
  // flushes.
  if (--writeBehindDepth_ == 0) {
    FlushWrites();
  }
}

void MemoryBlockDevice::FlushWrites() { ++counters_.flushes; }

void MemoryBlockDevice::ResetCounters() {
  // Armed faults, contents and write-behind depth stay. As numbering restarts, a fault armed for
  // write call 1 hits the next write again.
  counters_ = Counters{};
  writeLog_.clear();
  layoutUpdates_.clear();
}

void MemoryBlockDevice::FailWriteCall(uint64_t callNumber) {
  failWriteCalls_.push_back(callNumber);
}
void MemoryBlockDevice::FailReadCall(uint64_t callNumber) { failReadCalls_.push_back(callNumber); }
void MemoryBlockDevice::FailWriteAtBlock(uint32_t block) { failWriteBlocks_.push_back(block); }
void MemoryBlockDevice::FailReadAtBlock(uint32_t block) { failReadBlocks_.push_back(block); }

void MemoryBlockDevice::CorruptReadCall(uint64_t callNumber, uint64_t offset) {
  // Each call number holds one offset; setting it again replaces the earlier one.
  corruptReadCalls_[callNumber] = offset;
}

void MemoryBlockDevice::CorruptBlockOnRead(uint32_t block, uint32_t offset) {
  corruptBlocks_[block] = offset;
}

void MemoryBlockDevice::ClearFaults() {
  failWriteCalls_.clear();
  failReadCalls_.clear();
  failWriteBlocks_.clear();
  failReadBlocks_.clear();
  corruptReadCalls_.clear();
  corruptBlocks_.clear();
}

void MemoryBlockDevice::CopyOut(uint64_t offset, uint8_t* dest, uint64_t length) const {
  while (length > 0) {
    const uint64_t index = offset / kPieceBytes;
    const uint64_t within = offset % kPieceBytes;
    // Cuts the copy at the piece's end: 0x200 bytes from offset 0xFFF00 become 0x100 from the end
    // of piece 0 and 0x100 from the start of piece 1.
    const uint64_t n = std::min(length, kPieceBytes - within);
    if (auto it = pieces_.find(index); it != pieces_.end()) {
      std::memcpy(dest, it->second.get() + within, n);
    } else {
      std::memset(dest, 0, n);
    }
    offset += n;
    dest += n;
    length -= n;
  }
}

void MemoryBlockDevice::CopyIn(uint64_t offset, const uint8_t* src, uint64_t length) {
  while (length > 0) {
    const uint64_t index = offset / kPieceBytes;
    const uint64_t within = offset % kPieceBytes;
    const uint64_t n = std::min(length, kPieceBytes - within);
    auto it = pieces_.find(index);
    if (it == pieces_.end()) {
      // Zeros written where nothing was written before change nothing: no piece needed.
      if (std::all_of(src, src + n, [](uint8_t b) { return b == 0; })) {
        offset += n;
        src += n;
        length -= n;
        continue;
      }
      it = pieces_.emplace(index, std::make_unique<uint8_t[]>(kPieceBytes)).first;  // zero-filled
    }
    // A piece that exists takes zeros as well; skipping them would leave older data showing.
    std::memcpy(it->second.get() + within, src, n);
    offset += n;
    src += n;
    length -= n;
  }
}

std::vector<uint8_t> MemoryBlockDevice::GetBytes(uint64_t offset, uint64_t length) const {
  // Compared by subtraction so that a huge length cannot wrap past the check.
  if (offset > GetSizeInBytes() || length > GetSizeInBytes() - offset) {
    throw std::out_of_range("MemoryBlockDevice::GetBytes: range beyond the card");
  }
  std::vector<uint8_t> bytes(length);
  CopyOut(offset, bytes.data(), length);
  return bytes;
}

std::vector<uint8_t> MemoryBlockDevice::GetBlocks(uint32_t first, uint32_t count) const {
  return GetBytes(static_cast<uint64_t>(first) * blockSize_,
                  static_cast<uint64_t>(count) * blockSize_);
}

void MemoryBlockDevice::SetBytes(uint64_t offset, const std::vector<uint8_t>& bytes) {
  if (offset > GetSizeInBytes() || bytes.size() > GetSizeInBytes() - offset) {
    throw std::out_of_range("MemoryBlockDevice::SetBytes: range beyond the card");
  }
  CopyIn(offset, bytes.data(), bytes.size());
}

bool MemoryBlockDevice::IsBlockNonZero(uint32_t block) const {
  const std::vector<uint8_t> bytes = GetBlocks(block, 1);
  return std::any_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b != 0; });
}

void MemoryBlockDevice::SaveImage(const std::string& path) const {
  {
    // Creates or empties the file; the scope closes it before its size is changed by path.
    std::ofstream create(path, std::ios::binary | std::ios::trunc);
    if (!create) {
      throw std::runtime_error("cannot create image file " + path);
    }
  }
  std::filesystem::resize_file(path, GetSizeInBytes());  // a hole: reads as zeros
  // Opening for both reading and writing keeps the length just set; out alone would truncate the
  // file.
  std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
  for (const auto& [index, piece] : pieces_) {
    const uint64_t offset = index * kPieceBytes;
    // The last piece may reach past the card: at 1.5 MiB, the second piece writes just 0.5 MiB.
    const uint64_t n = std::min(kPieceBytes, GetSizeInBytes() - offset);
    // A piece can be all zeros again after later writes; the hole already reads that way.
    if (std::all_of(piece.get(), piece.get() + n, [](uint8_t b) { return b == 0; })) {
      continue;
    }
    out.seekp(static_cast<std::streamoff>(offset));
    out.write(reinterpret_cast<const char*>(piece.get()), static_cast<std::streamsize>(n));
  }
  out.flush();
  if (!out) {
    throw std::runtime_error("cannot write image file " + path);
  }
}

void MemoryBlockDevice::LoadImage(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw std::runtime_error("cannot open image file " + path);
  }
  const uint64_t size = std::filesystem::file_size(path);
  // Tested before the pieces are cleared, so an image that is too large leaves the card as it was.
  if (size > GetSizeInBytes()) {
    throw std::runtime_error("image file larger than the card: " + path);
  }
  pieces_.clear();
  std::vector<uint8_t> buffer(kPieceBytes);
  for (uint64_t offset = 0; offset < size; offset += kPieceBytes) {
    const uint64_t n = std::min(kPieceBytes, size - offset);
    in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(n));
    if (static_cast<uint64_t>(in.gcount()) != n) {
      throw std::runtime_error("cannot read image file " + path);
    }
    if (std::any_of(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n),
                    [](uint8_t b) { return b != 0; })) {
      CopyIn(offset, buffer.data(), n);
    }
  }
}
