/*
 * Moves an image from the read-ahead stream to the card. Pass takes pieces apart and hands the
 * bytes to Take, which gathers them in the buffer or skips them, and Flush writes the buffer out.
 * position_ counts all image bytes taken, skipped ones too, while bufferAt_ is where the buffered
 * bytes begin, so the buffer always holds one unbroken stretch. The stream cannot go back, so an
 * object makes one copy only.
 */
#include "KtImageCopy.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "KtBlockMath.h"
#include "KtErrorCodes.h"
#include "KtInputError.h"
#include "KtRangeCheck.h"
#include "kt_error.h"

namespace {

// The buffer starts on a page, so that a device may hand it to the medium as it is, past any
// cache.
constexpr std::align_val_t kAlignment{4096};

uint32_t CheckedBlockSize(CKtBlockDevice& device) {
  const uint32_t blockSize = device.GetBlockSize();
  if (blockSize == 0 || KtImageCopy::kChunkBytes % blockSize != 0) {
    throw std::runtime_error("block size does not divide the extra file's chunks");
  }
  return blockSize;
}

}  // namespace

// The block size is checked before the buffer is allocated, so a refused device leaves nothing to
// free.
KtImageCopy::KtImageCopy(CKtBlockDevice& device, uint32_t firstBlock, uint64_t imageBytes)
    : device_(device),
      firstBlock_(firstBlock),
      blockSize_(CheckedBlockSize(device)),
      imageBytes_(imageBytes),
      progress_(device.Output()),
      buffer_(static_cast<uint8_t*>(::operator new[](kPieceBytes, kAlignment))) {}

KtImageCopy::~KtImageCopy() { ::operator delete[](buffer_, kAlignment); }

void KtImageCopy::CopyAll(KtReadAhead::Reader& data) {
  Pass(data, imageBytes_, true, nullptr);
  Flush();
}

void KtImageCopy::CheckMapBlocks(const KtBlockMap& map, const std::string& mapName,
                                 uint32_t cardBlockSize) {
  if (cardBlockSize != 0 && map.blockSize % cardBlockSize != 0) {
    throw KtInputError(mapName, "block map blocks of " + std::to_string(map.blockSize) +
                                    " bytes are not whole blocks of the card");
  }
}

void KtImageCopy::CopyMapped(KtReadAhead::Reader& data, const KtBlockMap& map,
                             const std::string& mapName, bool fillGaps) {
  CheckMapBlocks(map, mapName, blockSize_);
  KtRangeCheck check(map, mapName);
  for (size_t index = 0; index < map.ranges.size(); ++index) {
    const KtBlockMap::Range& range = map.ranges[index];
    const uint64_t start = map.RangeOffset(range);
    // The ranges must ascend without overlap, or this unsigned difference would wrap;
    // KtBlockMap::Parse refuses other maps. Bytes of a gap are drawn from the stream even when
    // they are not written, to reach the next range.
    Pass(data, start - position_, fillGaps, nullptr);
    check.Begin(index);
    // Full buffers go out during this call, so part of a range can be on the card before Finish
    // has judged it.
    Pass(data, map.RangeBytes(range), true, &check);
    check.Finish();
  }
  Pass(data, imageBytes_ - position_, fillGaps, nullptr);
  Flush();
}

void KtImageCopy::Pass(KtReadAhead::Reader& data, uint64_t size, bool write, KtRangeCheck* check) {
  while (size > 0) {
    // piece_ points into the reader and lasts only until Next is called, so it must be used up
    // first. A piece may span several ranges and gaps; pieceUsed_ carries the place from one Pass
    // to the next.
    if (piece_ == nullptr || pieceUsed_ == piece_->size()) {
      piece_ = &data.Next();
      pieceUsed_ = 0;
      if (piece_->empty()) {
        throw kt_error(kt::kFailedReadFile);  // shorter than measured
      }
    }
    const size_t take = static_cast<size_t>(std::min<uint64_t>(size, piece_->size() - pieceUsed_));
    const uint8_t* bytes = piece_->data() + pieceUsed_;
    if (check != nullptr) {
      check->Update(bytes, take);
    }
    Take(bytes, take, write);
    pieceUsed_ += take;
    size -= take;
  }
}

void KtImageCopy::Take(const uint8_t* bytes, size_t size, bool write) {
  if (!write) {
    // The bytes before the gap must go out first, because moving bufferAt_ past the gap would send
    // them to the wrong blocks.
    Flush();
    position_ += size;
    bufferAt_ = position_;
    progress_.Show(position_, imageBytes_);
    return;
  }
  while (size > 0) {
    const size_t room = kPieceBytes - buffered_;
    const size_t take = std::min(size, room);
    std::memcpy(buffer_ + buffered_, bytes, take);
    buffered_ += take;
    position_ += take;
    bytes += take;
    size -= take;
    if (buffered_ == kPieceBytes) {
      Flush();
    }
  }
}

void KtImageCopy::Flush() {
  if (buffered_ == 0) {
    return;
  }
  // The image's end is rounded up to a whole chunk; a gap starts on a map block, a whole number
  // of the card's blocks.
  const uint32_t unit = position_ == imageBytes_ ? kChunkBytes : blockSize_;
  // If the image ends with 5000 bytes in the buffer, they are padded to 8192, or 16 blocks of 512.
  // The padding always fits, since the buffer size is itself a multiple of 4096.
  const auto padded = static_cast<size_t>(kt::BlocksFor(buffered_, unit) * unit);
  std::memset(buffer_ + buffered_, 0, padded - buffered_);
  device_.WriteBlocks(static_cast<uint32_t>(firstBlock_ + bufferAt_ / blockSize_),
                      static_cast<uint32_t>(padded / blockSize_), buffer_);
  // Advances by the image's bytes without the padding, to stay in step with position_.
  bufferAt_ += buffered_;
  buffered_ = 0;
  progress_.Show(position_, imageBytes_);
}
