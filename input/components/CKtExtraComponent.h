#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "CKtBase.h"
#include "CKtBlockDevice.h"
#include "KtBlockMap.h"
#include "KtImageWriter.h"
#include "KtInputFile.h"
#include "KtReadAhead.h"

// The extra partition image (for example a root file system), plain or compressed (gzip, xz,
// zstd, bzip2: told by its contents). It is never held in memory: the constructor measures the
// uncompressed data exactly (see KtInputFile), and WriteTo streams it onto the card with a
// reader ahead of the writer the engine supplies. With a block map, only the blocks it maps are
// written.
//
// GetErrorCode() after construction: 0, or -11 when the file cannot be opened (missing, or a
// directory); the size is then 0. Raises KtInputError for what is no image at all: a FIFO or
// another file that is neither a regular file nor a block device, or compressed data found
// corrupt or truncated while it is measured.
class CKtExtraComponent : public CKtBase {
 public:
  static constexpr uint64_t kPadding = 0x100000;  // added to the size for the partition
  // The image is written in whole chunks, at most a piece per device write.
  static constexpr uint32_t kChunkBytes = KtImageWriter::kChunkBytes;
  static constexpr uint32_t kPieceBytes = KtImageWriter::kPieceBytes;

  // Which block map a copy follows.
  struct MapChoice {
    bool ignoreBeside = false;  // -nobmap: a map lying beside the image is not used
    std::string path;           // -bmap: this map ("" for the one beside the image, if any)
  };

  CKtExtraComponent(const std::string& fileName, std::string name);
  // The measured image once more, for another card: the same measure and block map, its data
  // taken through `data`, one reader of the data that is read once for every card (see
  // DataOpener).
  CKtExtraComponent(const CKtExtraComponent& measured, std::unique_ptr<KtReadAhead::Reader> data);
  CKtExtraComponent(const CKtExtraComponent&) = delete;
  CKtExtraComponent& operator=(const CKtExtraComponent&) = delete;
  ~CKtExtraComponent() override;

  // The name the image goes by: the path as given.
  void GetFileName(std::string& out) const { out = fileName_; }
  // The measured size in bytes, uncompressed (0 for a file that could not be opened).
  uint64_t GetSize() const { return size_; }
  // The size plus 1 MiB; never 0.
  uint64_t GetPaddedSize() const { return size_ + kPadding; }
  // The padded size rounded up to whole blocks; 0 for a block size of 0.
  uint64_t GetSizeInBlocks(uint32_t blockSize) const;
  // How the image is stored; kPlain for a file that could not be opened.
  KtInputFormat GetFormat() const;

  // Looks for the block map the choice names: the one given, else one beside the image (its
  // name plus ".bmap", or, compressed, its name without the compression suffix plus ".bmap").
  // Raises KtInputError, before anything is written, for a map that cannot be read, that does
  // not parse or check out, or whose image size is not the image's.
  void ChooseBlockMap(const MapChoice& choice);
  // The map the copy follows, if any, and its file.
  const std::optional<KtBlockMap>& GetBlockMap() const { return map_; }
  const std::string& GetBlockMapPath() const { return mapPath_; }

  // The warning of an image that cannot be opened: "Open file <name> failure".
  std::string OpenFailureLine() const;

  // Opens the measured image's data for a copy: raises kt_error -11 when it cannot be found
  // any more, -12 when the stored file no longer has its measured size or format.
  KtReadAhead::Opener DataOpener() const;

  // Writes the image to consecutive blocks from firstBlock on through `writer` (the engine's
  // copy): the data rounded up to a multiple of 4096 bytes, the bytes past its end zero, in
  // pieces of up to 1 MiB, with "write N%" progress lines (at most 100). With a block map, only
  // the mapped ranges, each checked against its checksum as it is read; the blocks it leaves
  // out are not written on a card, and written as zeros (holes) on an image file. The writes
  // reach the medium with one flush after the last.
  //
  // A file that cannot be found any more prints "Open file <name> failure", writes nothing and
  // raises kt_error -11. Raises kt_error -12, before anything is written, when the stored file
  // no longer has its measured size, and while streaming when it ends early; KtInputError for
  // data found corrupt while streaming and for a range that does not match its checksum (the
  // run adds that the card is incomplete);
  // std::runtime_error when the device's block size does not divide 4096; the device's own
  // exceptions pass through.
  void WriteTo(uint32_t firstBlock, CKtBlockDevice& device, KtImageWriter& writer);

 private:
  std::string fileName_;
  // What measuring found; the file itself is opened again to be copied (and held by nothing
  // in between).
  bool measured_ = false;
  KtInputFormat format_ = KtInputFormat::kPlain;
  uint64_t storedSize_ = 0;
  uint64_t size_ = 0;
  std::optional<KtBlockMap> map_;
  std::string mapPath_;
  std::unique_ptr<KtReadAhead::Reader> data_;  // the shared data's reader, if any
};
