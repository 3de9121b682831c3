#include "CKtExtraComponent.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>

#include "KtBlockMath.h"
#include "KtErrorCodes.h"
#include "KtOutputSink.h"
#include "KtWriteBehind.h"
#include "WriteProgress.h"
#include "kt_error.h"

namespace {

// Opens the image for binary reading and measures it by seeking to its end; a directory
// counts as a file that cannot be opened. Leaves the stream at offset 0.
bool OpenAndMeasure(const std::string& fileName, std::ifstream& in, uint64_t& size) {
  std::error_code ec;
  if (std::filesystem::is_directory(fileName, ec)) {
    return false;
  }
  in.open(fileName, std::ios::binary);
  if (!in.is_open()) {
    return false;
  }
  in.seekg(0, std::ios::end);
  const std::streamoff end = in.tellg();
  if (end < 0) {
    return false;
  }
  in.seekg(0, std::ios::beg);
  size = static_cast<uint64_t>(end);
  return true;
}

// The piece buffer starts on a page, so that a device may hand it to the medium as it is,
// past any cache.
constexpr std::align_val_t kPieceAlignment{4096};

struct AlignedPieceDelete {
  void operator()(uint8_t* piece) const { ::operator delete[](piece, kPieceAlignment); }
};

using PieceBuffer = std::unique_ptr<uint8_t[], AlignedPieceDelete>;

PieceBuffer MakePieceBuffer(size_t bytes) {
  return PieceBuffer(static_cast<uint8_t*>(::operator new[](bytes, kPieceAlignment)));
}

}  // namespace

CKtExtraComponent::CKtExtraComponent(const std::string& fileName, std::string name)
    : CKtBase(std::move(name)), fileName_(fileName) {
  std::ifstream in;
  uint64_t size = 0;
  errorCode_ = OpenAndMeasure(fileName_, in, size) ? kt::kSuccess : kt::kFailedOpenFile;
  size_ = errorCode_ == kt::kSuccess ? size : 0;
}

CKtExtraComponent::~CKtExtraComponent() = default;

uint64_t CKtExtraComponent::GetSizeInBlocks(uint32_t blockSize) const {
  return kt::BlocksFor(GetPaddedSize(), blockSize);
}

void CKtExtraComponent::WriteTo(uint32_t firstBlock, CKtBlockDevice& device) {
  const uint32_t blockSize = device.GetBlockSize();
  if (blockSize == 0 || kChunkBytes % blockSize != 0) {
    throw std::runtime_error("block size does not divide the extra file's chunks");
  }
  const PieceBuffer piece = MakePieceBuffer(kPieceBytes);
  std::ifstream in;
  uint64_t size = 0;
  if (!OpenAndMeasure(fileName_, in, size)) {
    // Gone or unreadable since it was measured: the partition would stay empty.
    device.Output().PrintWarning("Open file " + fileName_ + " failure\n");
    throw kt_error(kt::kFailedOpenFile);
  }
  if (size != size_) {
    throw kt_error(kt::kFailedReadFile);  // changed since measured: the region fits no more
  }
  // The pieces are flushed to the medium once, after the last.
  KtWriteBehind behind(device);
  WriteProgress progress(device.Output());
  uint64_t bytesDone = 0;
  uint64_t blocksDone = 0;
  while (bytesDone < size_) {
    const auto want = static_cast<uint32_t>(std::min<uint64_t>(kPieceBytes, size_ - bytesDone));
    in.read(reinterpret_cast<char*>(piece.get()), want);
    if (in.gcount() != static_cast<std::streamsize>(want)) {
      throw kt_error(kt::kFailedReadFile);
    }
    const uint32_t padded = static_cast<uint32_t>(kt::BlocksFor(want, kChunkBytes)) * kChunkBytes;
    std::memset(piece.get() + want, 0, padded - want);
    const uint32_t blocks = padded / blockSize;
    device.WriteBlocks(static_cast<uint32_t>(firstBlock + blocksDone), blocks, piece.get());
    bytesDone += want;
    blocksDone += blocks;
    progress.Show(bytesDone, size_);
  }
  behind.Complete();
}
