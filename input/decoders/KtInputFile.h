#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "KtByteSource.h"
#include "KtInputFormat.h"
#include "KtInputStream.h"

// An input file of a run (the firmware file, the extra image), as it is stored: plain or
// compressed with gzip, xz, zstd or bzip2, told by its contents. It gives the exact size of the
// uncompressed data before anything is written, and streams that data as often as asked.
class KtInputFile {
 public:
  // Opens the file at `path` for reading: a regular file or a block device (whose size the
  // kernel gives). Anything else (a FIFO, a directory, a socket, a character device) is
  // refused at once with KtInputError, and the open itself never blocks. A missing or
  // unreadable file raises KtInputError too.
  static std::unique_ptr<KtInputFile> Open(const std::string& path);

  // Open for a component that reports a file it cannot open with its error code (-11): nothing
  // when there is no file to open at `path` (empty, missing, a folder, or one the system will
  // not open for reading); raises KtInputError for what is no file at all (a FIFO, a socket, a
  // character device), without blocking on it.
  static std::unique_ptr<KtInputFile> OpenIfThere(const std::string& path);

  // An input on any stored bytes (memory in tests and fuzzing).
  explicit KtInputFile(std::unique_ptr<KtByteSource> source);
  KtInputFile(const KtInputFile&) = delete;
  KtInputFile& operator=(const KtInputFile&) = delete;
  ~KtInputFile();

  KtInputFormat Format() const { return format_; }
  const std::string& Name() const { return source_->Name(); }
  uint64_t StoredSize() const { return source_->Size(); }

  // The exact size of the uncompressed data: from the format's own headers where they tell it
  // (a plain file's size; xz from its index, every stream and its padding counted, with a
  // bound on the memory the index may ask for; zstd where every frame carries its content
  // size), otherwise by one decoding pass, which checks all of the data on the way. Never
  // gzip's trailer alone. Raises KtInputError for corrupt or truncated data found on the way.
  // Asked more than once, it answers from the first time.
  uint64_t UncompressedSize();
  // Whether the data has been decoded and checked in full (by the size pass).
  bool Checked() const { return checked_; }

  // A fresh stream of the uncompressed data from its start; several may be open at once.
  std::unique_ptr<KtInputStream> OpenStream();

 private:
  std::unique_ptr<KtByteSource> source_;
  KtInputFormat format_ = KtInputFormat::kPlain;
  bool sizeKnown_ = false;
  uint64_t size_ = 0;
  bool checked_ = false;
};
