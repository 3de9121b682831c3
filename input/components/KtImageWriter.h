#pragma once

#include <cstdint>
#include <string>

#include "CKtBlockDevice.h"
#include "KtBlockMap.h"
#include "KtReadAhead.h"

// What puts an image's data onto a card as it streams past: supplied by the one who writes the
// card (the engine's copy), handed the data by the extra image (CKtExtraComponent::WriteTo).
// The image goes onto the card in whole chunks, at most a piece per device write.
class KtImageWriter {
 public:
  static constexpr uint32_t kChunkBytes = 4096;
  static constexpr uint32_t kPieceBytes = 0x100000;

  // The image to write: where it goes, how long it is, and the block map it follows, if any
  // (`mapName` names the map in the lines about it).
  struct Image {
    uint32_t firstBlock = 0;
    uint64_t bytes = 0;
    const KtBlockMap* map = nullptr;
    std::string mapName;
  };

  KtImageWriter() = default;
  KtImageWriter(const KtImageWriter&) = delete;
  KtImageWriter& operator=(const KtImageWriter&) = delete;
  virtual ~KtImageWriter() = default;

  // Writes `image` onto `device`, its bytes taken from `data` (opened, at its start) and no
  // further than the image's end. Raises std::runtime_error, before anything is written, when
  // the device's block size does not divide the chunks; KtInputError for a range whose bytes
  // do not match the map's checksum; what the data and the device raise passes through.
  virtual void Write(CKtBlockDevice& device, const Image& image, KtReadAhead::Reader& data) = 0;
};
