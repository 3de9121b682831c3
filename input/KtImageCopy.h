#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "CKtBlockDevice.h"
#include "KtBlockMap.h"
#include "KtReadAhead.h"
#include "WriteProgress.h"

// Copies an image's data onto consecutive blocks of a card, as it streams past: every byte, or
// with a block map only the ranges it maps, each checked against its checksum as it is read.
// Writes go out in pieces of at most 1 MiB from a page-aligned buffer; the image's end is
// rounded up to whole 4096-byte chunks with zeros. The gaps a map leaves out are not written,
// unless `fillGaps` asks for them to be written as zeros (an image file, where they become
// holes). Progress is told on the card's output channel as the image passes.
class KtImageCopy {
 public:
  static constexpr uint32_t kChunkBytes = 4096;
  static constexpr uint32_t kPieceBytes = 0x100000;

  // Raises std::runtime_error when the card's block size does not divide the 4096-byte chunks.
  KtImageCopy(CKtBlockDevice& device, uint32_t firstBlock, uint64_t imageBytes);
  KtImageCopy(const KtImageCopy&) = delete;
  KtImageCopy& operator=(const KtImageCopy&) = delete;
  ~KtImageCopy();

  // Raises KtInputError naming the map when its blocks are not whole blocks of a card of
  // `cardBlockSize` bytes: known before the first write, and checked again by CopyMapped.
  static void CheckMapBlocks(const KtBlockMap& map, const std::string& mapName,
                             uint32_t cardBlockSize);

  // Copies all of the image.
  void CopyAll(KtReadAhead::Reader& data);
  // Copies the ranges of `map` (its image size is the image's); `mapName` names the map in the
  // line of a range whose bytes do not match its checksum (KtInputError).
  void CopyMapped(KtReadAhead::Reader& data, const KtBlockMap& map, const std::string& mapName,
                  bool fillGaps);

 private:
  // Takes `size` bytes of the image at the current position: kept for the card when `write`,
  // passed over otherwise.
  void Take(const uint8_t* bytes, size_t size, bool write);
  // Writes what the buffer holds at its place on the card.
  void Flush();
  // Takes `size` bytes from the stream (through `check` when there is one) and gives them on.
  void Pass(KtReadAhead::Reader& data, uint64_t size, bool write, class KtRangeCheck* check);

  CKtBlockDevice& device_;
  const uint32_t firstBlock_;
  const uint32_t blockSize_;
  const uint64_t imageBytes_;
  WriteProgress progress_;
  uint8_t* buffer_;                              // kPieceBytes, page-aligned
  size_t buffered_ = 0;                          // bytes in the buffer
  uint64_t bufferAt_ = 0;                        // the image position of its first byte
  uint64_t position_ = 0;                        // bytes of the image taken so far
  const std::vector<uint8_t>* piece_ = nullptr;  // the read-ahead piece being taken apart
  size_t pieceUsed_ = 0;
};
