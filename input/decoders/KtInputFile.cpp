/*
 * Tells an input's format from its first bytes, then works out its uncompressed size and opens
 * decoders on it. The constructor settles the format once, and both UncompressedSize and
 * OpenStream choose by it. Streams read the source this object owns, so it must outlive them.
 */
#include "KtInputFile.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <vector>

#include "KtBzip2Stream.h"
#include "KtDeviceTexts.h"
#include "KtFileSource.h"
#include "KtGzipStream.h"
#include "KtInputError.h"
#include "KtInterruption.h"
#include "KtPlainStream.h"
#include "KtSourceReader.h"
#include "KtXzStream.h"
#include "KtZstdStream.h"

namespace {

// Enough of the start of a file for every format's magic.
constexpr size_t kHeadBytes = 16;

}  // namespace

std::unique_ptr<KtInputFile> KtInputFile::Open(const std::string& path) {
  return std::make_unique<KtInputFile>(std::make_unique<KtFileSource>(path));
}

std::unique_ptr<KtInputFile> KtInputFile::OpenIfThere(const std::string& path) {
  if (path.empty()) {
    return nullptr;
  }
  try {
    return Open(path);
  } catch (const KtInputError&) {
    // The type is looked up only after the open has failed, to sort the failure: nullptr for a
    // missing path, a folder, or a file or block device that would not open; the error goes on for
    // the rest, such as a FIFO. The error_code overload keeps status() from throwing its own
    // exception here.
    std::error_code ignored;
    switch (std::filesystem::status(path, ignored).type()) {
      case std::filesystem::file_type::not_found:
      case std::filesystem::file_type::directory:
      case std::filesystem::file_type::regular:
      case std::filesystem::file_type::block:
        return nullptr;
      default:
        throw;
    }
  }
}

KtInputFile::KtInputFile(std::unique_ptr<KtByteSource> source) : source_(std::move(source)) {
  uint8_t head[kHeadBytes] = {};
  // A file shorter than the buffer gives a smaller count, which keeps Detect from matching the
  // zero filling; an empty file comes out plain.
  const size_t count = source_->ReadAt(0, head, sizeof(head));
  format_ = input_format::Detect(head, count);
}

KtInputFile::~KtInputFile() = default;

uint64_t KtInputFile::UncompressedSize() {
  if (sizeKnown_) {
    return size_;
  }
  // Empty means the size is still unknown, which differs from a known size of 0. Gzip and bzip2
  // always leave it empty.
  std::optional<uint64_t> size;
  switch (format_) {
    case KtInputFormat::kPlain:
      size = source_->Size();
      break;
    case KtInputFormat::kXz:
      size = KtXzStream::SizeFromIndex(*source_);
      break;
    case KtInputFormat::kZstd:
      size = KtZstdStream::SizeFromHeaders(*source_);
      break;
    case KtInputFormat::kGzip:
    case KtInputFormat::kBzip2:
      break;
  }
  if (!size) {
    // One pass over all of the data, which checks it on the way. It comes before the first write
    // of a run, and may be long: the run's interruption ends it at the next piece.
    std::unique_ptr<KtInputStream> stream = OpenStream();
    std::vector<uint8_t> piece(KtSourceReader::kPieceBytes);
    uint64_t total = 0;
    while (const size_t count = stream->Read(piece.data(), piece.size())) {
      if (kt::interruption::Requested()) {
        throw std::runtime_error(kt::text::kInterruptedBeforeWriting);
      }
      total += count;
    }
    size = total;
    // Reached only when the pass ran to the end. After an exception neither this nor sizeKnown_ is
    // set, so the next call decodes again from the start.
    checked_ = true;
  }
  size_ = *size;
  sizeKnown_ = true;
  return size_;
}

std::unique_ptr<KtInputStream> KtInputFile::OpenStream() {
  switch (format_) {
    case KtInputFormat::kGzip:
      return std::make_unique<KtGzipStream>(*source_);
    case KtInputFormat::kXz:
      return std::make_unique<KtXzStream>(*source_);
    case KtInputFormat::kZstd:
      return std::make_unique<KtZstdStream>(*source_);
    case KtInputFormat::kBzip2:
      return std::make_unique<KtBzip2Stream>(*source_);
    case KtInputFormat::kPlain:
      break;
  }
  return std::make_unique<KtPlainStream>(*source_);
}
