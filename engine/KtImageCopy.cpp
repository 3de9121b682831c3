/*
 * Copies an image from a sequential reader to consecutive blocks of a device, through one aligned
 * buffer. Write resets the state and chooses between a plain copy and one guided by a block map;
 * both feed Pass, which cuts the reader's pieces to length, and Take, which fills the buffer or
 * steps over a gap. Flush turns the buffer into whole blocks. Between these steps bufferAt_ plus
 * buffered_ equals position_, the offset reached in the image.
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

// Flush pads the image's end to a whole chunk, which must also be a whole number of blocks.
uint32_t CheckedBlockSize(CKtBlockDevice& device) {
  const uint32_t blockSize = device.GetBlockSize();
  if (blockSize == 0 || KtImageWriter::kChunkBytes % blockSize != 0) {
    throw std::runtime_error("block size does not divide the extra file's chunks");
  }
  return blockSize;
}

}  // namespace

KtImageCopy::KtImageCopy()
    : buffer_(static_cast<uint8_t*>(::operator new[](kPieceBytes, kAlignment))) {}

// Memory from the aligned form of new[] has to be released with the same alignment.
KtImageCopy::~KtImageCopy() { ::operator delete[](buffer_, kAlignment); }

// Resets every field the helpers use, so one object can copy several images in turn. The device
// and the local progress are only borrowed, so the helpers may run only during this call.
void KtImageCopy::Write(CKtBlockDevice& device, const Image& image, KtReadAhead::Reader& data) {
  WriteProgress progress(device.Output());
  device_ = &device;
  progress_ = &progress;
  firstBlock_ = image.firstBlock;
  blockSize_ = CheckedBlockSize(device);
  imageBytes_ = image.bytes;
  buffered_ = 0;
  bufferAt_ = 0;
  position_ = 0;
  piece_ = nullptr;
  pieceUsed_ = 0;
  if (image.map != nullptr) {
    CopyMapped(data, *image.map, image.mapName, device.IsImageFile());
  } else {
    CopyAll(data);
  }
}

void KtImageCopy::CopyAll(KtReadAhead::Reader& data) {
  Pass(data, imageBytes_, Use::kWrite, nullptr);
  Flush();
}

void KtImageCopy::CheckMapBlocks(const KtBlockMap& map, const std::string& mapName,
                                 uint32_t cardBlockSize) {
  // Map blocks of 4096 bytes pass on a card with 512-byte blocks; the reverse is refused, since a
  // range could then start inside a card block.
  if (cardBlockSize != 0 && map.blockSize % cardBlockSize != 0) {
    throw KtInputError(mapName, "block map blocks of " + std::to_string(map.blockSize) +
                                    " bytes are not whole blocks of the card");
  }
}

void KtImageCopy::CopyMapped(KtReadAhead::Reader& data, const KtBlockMap& map,
                             const std::string& mapName, bool fillGaps) {
  CheckMapBlocks(map, mapName, blockSize_);
  KtRangeCheck check(map, mapName);
  // An image file gets zeros in the gaps, while on other devices the blocks there keep what they
  // hold.
  const Use gaps = fillGaps ? Use::kZeros : Use::kSkip;
  for (size_t index = 0; index < map.ranges.size(); ++index) {
    const KtBlockMap::Range& range = map.ranges[index];
    const uint64_t start = map.RangeOffset(range);
    // The ranges have to come in ascending order without overlap, or this unsigned difference
    // wraps. Touching ranges give 0, and the buffer simply goes on filling.
    Pass(data, start - position_, gaps, nullptr);
    check.Begin(index);
    Pass(data, map.RangeBytes(range), Use::kWrite, &check);
    check.Finish();
  }
  Pass(data, imageBytes_ - position_, gaps, nullptr);
  Flush();
}

void KtImageCopy::Pass(KtReadAhead::Reader& data, uint64_t size, Use use, KtRangeCheck* check) {
  while (size > 0) {
    // A piece may outlast a call: what one range leaves of it is where the next Pass continues.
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
    Take(bytes, take, use);
    pieceUsed_ += take;
    size -= take;
  }
}

void KtImageCopy::Take(const uint8_t* bytes, size_t size, Use use) {
  if (use == Use::kSkip) {
    // Pending bytes must go out before the position moves, because the buffer stands for one
    // unbroken run of the image.
    Flush();
    position_ += size;
    bufferAt_ = position_;
    progress_->Show(position_, imageBytes_);
    return;
  }
  while (size > 0) {
    const size_t room = kPieceBytes - buffered_;
    const size_t take = std::min(size, room);
    if (use == Use::kZeros) {
      std::memset(buffer_ + buffered_, 0, take);
    } else {
      std::memcpy(buffer_ + buffered_, bytes, take);
    }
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
  const auto padded = static_cast<size_t>(kt::BlocksFor(buffered_, unit) * unit);
  std::memset(buffer_ + buffered_, 0, padded - buffered_);
  // The division is exact, because a flush before the image's end covers whole blocks and a gap
  // ends on a map block.
  device_->WriteBlocks(static_cast<uint32_t>(firstBlock_ + bufferAt_ / blockSize_),
                       static_cast<uint32_t>(padded / blockSize_), buffer_);
  bufferAt_ += buffered_;
  buffered_ = 0;
  progress_->Show(position_, imageBytes_);
}
