#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "KtByteSource.h"
#include "KtInputStream.h"

// The data of an xz file: every stream of it in turn, with the padding between them, each
// block checked against its check field (CRC32, CRC64 or SHA-256) and the index against the
// blocks. Dictionaries above the decoder memory bound (KtDecoderLimits.h) are refused. The source
// must outlive the stream.
class KtXzStream : public KtInputStream {
 public:
  // Raises KtInputError when this build has no xz decoder.
  explicit KtXzStream(KtByteSource& source);
  ~KtXzStream() override;

  size_t Read(uint8_t* data, size_t size) override;

  // The uncompressed size the indexes at the end of each stream add up to, read backwards from
  // the end of the file as `xz --list` does (stream padding and every stream counted). Nothing
  // when no such index can be read (a cut or damaged file): the decoding pass then tells what
  // is wrong. Raises KtInputError for an index that needs more memory than the bound, and when
  // this build has no xz decoder.
  static std::optional<uint64_t> SizeFromIndex(KtByteSource& source);

 private:
  struct State;  // the decoder's
  std::unique_ptr<State> state_;
};
