#include "KtZstdStream.h"

#include <new>

#include "KtDecoderLimits.h"
#include "KtInputError.h"
#include "KtInputTexts.h"
#include "KtSourceReader.h"
#include "KtSourceWindow.h"

// For ZSTD_getFrameHeader, which tells the header's size and the window too.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>
#include <zstd_errors.h>

namespace {

constexpr KtInputFormat kFormat = KtInputFormat::kZstd;

// The size a frame takes in the file from its first block on, found from its block headers
// (3 bytes: last-block flag, type, size); nothing where the blocks do not fit in the file.
std::optional<uint64_t> BlocksSize(KtSourceWindow& window, uint64_t offset, uint64_t end) {
  const uint64_t first = offset;
  for (;;) {
    size_t available = 0;
    const uint8_t* header = window.At(offset, 3, available);
    if (available < 3) {
      return std::nullopt;
    }
    const uint32_t fields = header[0] | (header[1] << 8) | (header[2] << 16);
    const bool last = (fields & 1) != 0;
    const uint32_t type = (fields >> 1) & 3;
    const uint32_t size = fields >> 3;
    if (type == 3) {  // reserved
      return std::nullopt;
    }
    offset += 3 + (type == 1 ? 1 : size);  // an RLE block stores its one byte
    if (offset > end) {
      return std::nullopt;
    }
    if (last) {
      return offset - first;
    }
  }
}

[[noreturn]] void FailOn(const std::string& name, size_t error) {
  switch (ZSTD_getErrorCode(error)) {
    case ZSTD_error_frameParameter_windowTooLarge:
      throw KtInputError(name, input_text::NeedsMoreMemory(kFormat));
    case ZSTD_error_memory_allocation:
      throw std::bad_alloc();
    default:
      throw KtInputError(name, input_text::Corrupt(kFormat));
  }
}

}  // namespace

struct KtZstdStream::State {
  explicit State(KtByteSource& source) : reader(source), stream(ZSTD_createDStream()) {
    if (stream == nullptr) {
      throw std::bad_alloc();
    }
    ZSTD_DCtx_setParameter(stream, ZSTD_d_windowLogMax, kZstdWindowLogLimit);
  }
  ~State() { ZSTD_freeDStream(stream); }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  KtSourceReader reader;
  ZSTD_DStream* stream;
  ZSTD_inBuffer in{nullptr, 0, 0};
  // What the decoder said last: 0 once a frame is decoded and given out in full, so that the
  // file may end there.
  size_t pending = 1;
  bool ended = false;
};

KtZstdStream::KtZstdStream(KtByteSource& source) : state_(std::make_unique<State>(source)) {}

size_t KtZstdStream::Read(uint8_t* data, size_t size) {
  State& s = *state_;
  ZSTD_outBuffer out{data, size, 0};
  while (out.pos < out.size && !s.ended) {
    if (s.in.pos == s.in.size && !s.reader.AtEnd()) {
      const size_t count = s.reader.Next();
      s.in = ZSTD_inBuffer{s.reader.Data(), count, 0};
    }
    const bool fileEnded = s.in.pos == s.in.size;
    if (fileEnded && s.pending == 0) {
      s.ended = true;
      break;
    }
    const size_t before = out.pos;
    const size_t result = ZSTD_decompressStream(s.stream, &out, &s.in);
    if (ZSTD_isError(result)) {
      FailOn(s.reader.Name(), result);
    }
    s.pending = result;
    if (fileEnded && result != 0 && out.pos == before) {
      throw KtInputError(s.reader.Name(), input_text::Truncated(kFormat));
    }
  }
  return out.pos;
}

std::optional<uint64_t> KtZstdStream::SizeFromHeaders(KtByteSource& source) {
  KtSourceWindow window(source);
  const uint64_t end = source.Size();
  uint64_t offset = 0;
  uint64_t total = 0;
  while (offset < end) {
    size_t available = 0;
    const uint8_t* bytes = window.At(offset, ZSTD_FRAMEHEADERSIZE_MAX, available);
    ZSTD_frameHeader header{};
    if (ZSTD_getFrameHeader(&header, bytes, available) != 0) {
      return std::nullopt;  // not a frame, or cut inside its header
    }
    if (header.frameType == ZSTD_skippableFrame) {
      offset += ZSTD_SKIPPABLEHEADERSIZE + header.frameContentSize;
      continue;
    }
    if (header.windowSize > kDecoderMemoryLimit) {
      throw KtInputError(source.Name(), input_text::NeedsMoreMemory(kFormat));
    }
    if (header.frameContentSize == ZSTD_CONTENTSIZE_UNKNOWN) {
      return std::nullopt;
    }
    const std::optional<uint64_t> blocks = BlocksSize(window, offset + header.headerSize, end);
    if (!blocks || total + header.frameContentSize < total) {
      return std::nullopt;
    }
    total += header.frameContentSize;
    offset += header.headerSize + *blocks + (header.checksumFlag ? 4 : 0);
  }
  if (offset != end) {
    return std::nullopt;
  }
  return total;
}

KtZstdStream::~KtZstdStream() = default;
