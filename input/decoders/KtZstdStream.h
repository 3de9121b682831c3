#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "KtByteSource.h"
#include "KtInputStream.h"

// The data of a zstd file: every frame of it in turn, skippable frames passed over, each frame
// checked against its content checksum and content size where it carries them. Windows above
// the decoder memory bound (KtDecoderLimits.h) are refused. The source must outlive the stream.
class KtZstdStream : public KtInputStream {
 public:
  // Raises KtInputError when this build has no zstd decoder.
  explicit KtZstdStream(KtByteSource& source);
  ~KtZstdStream() override;

  size_t Read(uint8_t* data, size_t size) override;

  // The content sizes of the frames added up, the frames found by walking their headers and
  // block headers from the start of the file. Nothing when a frame does not say its size, or
  // when the walk does not end where the file does (a cut or damaged file: the decoding pass
  // then tells what is wrong). Raises KtInputError for a frame whose window needs more memory
  // than the bound, and when this build has no zstd decoder.
  static std::optional<uint64_t> SizeFromHeaders(KtByteSource& source);

 private:
  struct State;  // the decoder's
  std::unique_ptr<State> state_;
};
