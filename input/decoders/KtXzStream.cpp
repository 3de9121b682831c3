#include "KtXzStream.h"

#include <new>
#include <vector>

#include "KtDecoderLimits.h"
#include "KtInputError.h"
#include "KtInputTexts.h"
#include "KtSourceReader.h"
#include "KtSourceWindow.h"

#include <lzma.h>

namespace {

constexpr KtInputFormat kFormat = KtInputFormat::kXz;

// An lzma_stream ended with its owner.
struct Coder {
  Coder() = default;
  Coder(const Coder&) = delete;
  Coder& operator=(const Coder&) = delete;
  ~Coder() { lzma_end(&stream); }

  lzma_stream stream = LZMA_STREAM_INIT;
};

struct IndexEnd {
  void operator()(lzma_index* index) const { lzma_index_end(index, nullptr); }
};

// The indexes of every stream of the file, combined, read backwards from its end; null when
// they cannot be read (a cut file, a damaged footer or index, data after the last stream).
// Raises KtInputError for an index that needs more memory than the bound.
lzma_index* ReadIndexes(KtByteSource& source) {
  Coder coder;
  lzma_stream& z = coder.stream;
  lzma_index* index = nullptr;
  if (lzma_file_info_decoder(&z, &index, kDecoderMemoryLimit, source.Size()) != LZMA_OK) {
    throw std::bad_alloc();
  }
  // The decoder asks for the bytes it needs (stream headers and footers, indexes), each from
  // where it says.
  std::vector<uint8_t> piece(64 * 1024);
  uint64_t offset = 0;
  for (;;) {
    if (z.avail_in == 0) {
      z.avail_in = source.ReadAt(offset, piece.data(), piece.size());
      z.next_in = piece.data();
      offset += z.avail_in;
    }
    switch (lzma_code(&z, LZMA_RUN)) {
      case LZMA_OK:
        break;
      case LZMA_SEEK_NEEDED:
        offset = z.seek_pos;
        z.avail_in = 0;
        break;
      case LZMA_STREAM_END:
        return index;
      case LZMA_MEMLIMIT_ERROR:
        throw KtInputError(source.Name(), input_text::kXzIndexNeedsMoreMemory);
      case LZMA_MEM_ERROR:
        throw std::bad_alloc();
      default:
        return nullptr;
    }
  }
}

// The memory the decoder of a block asks for, from the filters in its header; nothing when the
// header cannot be read or names a filter this build does not know.
std::optional<uint64_t> BlockMemory(KtSourceWindow& window, const lzma_index_iter& block) {
  const uint64_t offset = block.block.compressed_file_offset;
  size_t available = 0;
  const uint8_t* size = window.At(offset, 1, available);
  if (available < 1 || size[0] == 0) {
    return std::nullopt;
  }
  lzma_filter filters[LZMA_FILTERS_MAX + 1];
  lzma_block header{};
  header.version = 1;
  header.check = block.stream.flags->check;
  header.header_size = lzma_block_header_size_decode(size[0]);
  header.filters = filters;
  const uint8_t* bytes = window.At(offset, header.header_size, available);
  if (available < header.header_size ||
      lzma_block_header_decode(&header, nullptr, bytes) != LZMA_OK) {
    return std::nullopt;
  }
  const uint64_t memory = lzma_raw_decoder_memusage(filters);
  lzma_filters_free(filters, nullptr);
  if (memory == UINT64_MAX) {
    return std::nullopt;
  }
  return memory;
}

}  // namespace

struct KtXzStream::State {
  explicit State(KtByteSource& source) : reader(source) {
    const lzma_ret result =
        lzma_stream_decoder(&coder.stream, kDecoderMemoryLimit, LZMA_CONCATENATED);
    if (result != LZMA_OK) {
      throw std::bad_alloc();
    }
  }

  KtSourceReader reader;
  Coder coder;
  bool ended = false;
};

KtXzStream::KtXzStream(KtByteSource& source) : state_(std::make_unique<State>(source)) {}

size_t KtXzStream::Read(uint8_t* data, size_t size) {
  State& s = *state_;
  lzma_stream& z = s.coder.stream;
  z.next_out = data;
  z.avail_out = size;
  while (z.avail_out > 0 && !s.ended) {
    if (z.avail_in == 0 && !s.reader.AtEnd()) {
      z.avail_in = s.reader.Next();
      z.next_in = s.reader.Data();
    }
    // The decoder is told where the file ends, so that it can tell a whole stream from a cut one.
    const lzma_action action = z.avail_in == 0 ? LZMA_FINISH : LZMA_RUN;
    switch (lzma_code(&z, action)) {
      case LZMA_OK:
        break;
      case LZMA_STREAM_END:
        s.ended = true;
        break;
      case LZMA_BUF_ERROR:  // no progress at the end of the file
        throw KtInputError(s.reader.Name(), input_text::Truncated(kFormat));
      case LZMA_MEMLIMIT_ERROR:
        throw KtInputError(s.reader.Name(), input_text::NeedsMoreMemory(kFormat));
      case LZMA_OPTIONS_ERROR:
        throw KtInputError(s.reader.Name(), input_text::kXzOptionsUnsupported);
      case LZMA_MEM_ERROR:
        throw std::bad_alloc();
      default:  // LZMA_FORMAT_ERROR, LZMA_DATA_ERROR
        throw KtInputError(s.reader.Name(), input_text::Corrupt(kFormat));
    }
  }
  return size - z.avail_out;
}

std::optional<uint64_t> KtXzStream::SizeFromIndex(KtByteSource& source) {
  const std::unique_ptr<lzma_index, IndexEnd> index(ReadIndexes(source));
  if (!index) {
    return std::nullopt;
  }
  // The index does not tell the memory the blocks' filters ask for; their headers do. A file
  // that asks for too much is refused here, before anything is written, rather than by the
  // stream.
  KtSourceWindow window(source);
  lzma_index_iter block;
  lzma_index_iter_init(&block, index.get());
  while (!lzma_index_iter_next(&block, LZMA_INDEX_ITER_BLOCK)) {
    const std::optional<uint64_t> memory = BlockMemory(window, block);
    if (!memory) {
      return std::nullopt;
    }
    if (*memory > kDecoderMemoryLimit) {
      throw KtInputError(source.Name(), input_text::NeedsMoreMemory(kFormat));
    }
  }
  return lzma_index_uncompressed_size(index.get());
}

KtXzStream::~KtXzStream() = default;
