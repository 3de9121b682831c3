#include "KtBzip2Stream.h"

#include <algorithm>
#include <climits>
#include <new>

#include "KtInputError.h"
#include "KtInputTexts.h"
#include "KtSourceReader.h"

#include <bzlib.h>

namespace {

constexpr KtInputFormat kFormat = KtInputFormat::kBzip2;

}  // namespace

struct KtBzip2Stream::State {
  explicit State(KtByteSource& source) : reader(source) { Start(); }
  ~State() { BZ2_bzDecompressEnd(&bz); }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  // A fresh decoder for the next stream, taking the input where the last one stopped.
  void Start() {
    char* const next = bz.next_in;
    const unsigned int available = bz.avail_in;
    bz = bz_stream{};
    if (BZ2_bzDecompressInit(&bz, 0, 0) != BZ_OK) {
      throw std::bad_alloc();
    }
    bz.next_in = next;
    bz.avail_in = available;
    inStream = true;
  }

  // Takes the next piece of the file once the last one is used up; false at the end of the file.
  bool HaveInput() {
    if (bz.avail_in == 0 && !reader.AtEnd()) {
      bz.avail_in = static_cast<unsigned int>(reader.Next());
      bz.next_in = reinterpret_cast<char*>(const_cast<uint8_t*>(reader.Data()));
    }
    return bz.avail_in > 0;
  }

  KtSourceReader reader;
  bz_stream bz{};
  bool inStream = false;  // false between streams
};

KtBzip2Stream::KtBzip2Stream(KtByteSource& source) : state_(std::make_unique<State>(source)) {}

size_t KtBzip2Stream::Read(uint8_t* data, size_t size) {
  State& s = *state_;
  size_t done = 0;
  while (done < size) {
    const bool input = s.HaveInput();
    if (!s.inStream) {
      if (!input) {
        break;  // the file ended after a stream
      }
      BZ2_bzDecompressEnd(&s.bz);
      s.Start();
    }
    s.bz.next_out = reinterpret_cast<char*>(data + done);
    s.bz.avail_out = static_cast<unsigned int>(std::min<size_t>(size - done, UINT_MAX));
    const unsigned int room = s.bz.avail_out;
    const int result = BZ2_bzDecompress(&s.bz);
    done += room - s.bz.avail_out;
    switch (result) {
      case BZ_OK:
        // Nothing given and nothing left to take: the file ended inside the stream.
        if (!input && s.bz.avail_out == room) {
          throw KtInputError(s.reader.Name(), input_text::Truncated(kFormat));
        }
        break;
      case BZ_STREAM_END:
        s.inStream = false;
        break;
      case BZ_MEM_ERROR:
        throw std::bad_alloc();
      default:  // BZ_DATA_ERROR, BZ_DATA_ERROR_MAGIC
        throw KtInputError(s.reader.Name(), input_text::Corrupt(kFormat));
    }
  }
  return done;
}

KtBzip2Stream::~KtBzip2Stream() = default;
