#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "CKtBlockDevice.h"
#include "KtImageWriter.h"
#include "WriteProgress.h"

// The engine's copy of an image onto consecutive blocks of a card, as it streams past: every
// byte, or with a block map only the ranges it maps, each checked against its checksum as it is
// read. Writes go out in pieces of at most 1 MiB from a page-aligned buffer (held for the copy's
// life); the image's end is rounded up to whole 4096-byte chunks with zeros. Only the blocks a
// map maps are the image: the gaps it leaves out are not written on a card, whatever the image
// holds there, and written as zeros on an image file, where they become holes. Progress is told
// on the card's output channel as the image passes.
class KtImageCopy : public KtImageWriter {
 public:
  KtImageCopy();
  ~KtImageCopy() override;

  void Write(CKtBlockDevice& device, const Image& image, KtReadAhead::Reader& data) override;

  // Raises KtInputError naming the map when its blocks are not whole blocks of a card of
  // `cardBlockSize` bytes: known before the first write, and checked again by CopyMapped.
  static void CheckMapBlocks(const KtBlockMap& map, const std::string& mapName,
                             uint32_t cardBlockSize);

 private:
  // What becomes of bytes of the image as they pass: written, written as zeros, or passed over.
  enum class Use { kWrite, kZeros, kSkip };

  void CopyAll(KtReadAhead::Reader& data);
  void CopyMapped(KtReadAhead::Reader& data, const KtBlockMap& map, const std::string& mapName,
                  bool fillGaps);
  // Takes `size` bytes of the image at the current position, for `use`.
  void Take(const uint8_t* bytes, size_t size, Use use);
  // Writes what the buffer holds at its place on the card.
  void Flush();
  // Takes `size` bytes from the stream (through `check` when there is one) and gives them on.
  void Pass(KtReadAhead::Reader& data, uint64_t size, Use use, class KtRangeCheck* check);

  uint8_t* buffer_;  // kPieceBytes, page-aligned
  // The image being written, and how far: set by Write for its own length.
  CKtBlockDevice* device_ = nullptr;
  WriteProgress* progress_ = nullptr;
  uint32_t firstBlock_ = 0;
  uint32_t blockSize_ = 0;
  uint64_t imageBytes_ = 0;
  size_t buffered_ = 0;                          // bytes in the buffer
  uint64_t bufferAt_ = 0;                        // the image position of its first byte
  uint64_t position_ = 0;                        // bytes of the image taken so far
  const std::vector<uint8_t>* piece_ = nullptr;  // the read-ahead piece being taken apart
  size_t pieceUsed_ = 0;
};
