#include "KtGzipStream.h"

#include <algorithm>
#include <climits>
#include <new>

#include "KtInputError.h"
#include "KtInputTexts.h"
#include "KtSourceReader.h"

#include <zlib.h>

namespace {

constexpr KtInputFormat kFormat = KtInputFormat::kGzip;

}  // namespace

struct KtGzipStream::State {
  // Where the decoder stands: inside a member, just after one, or in the zero bytes after the
  // last one.
  enum class Phase { kMember, kAfterMember, kZeros };

  explicit State(KtByteSource& source) : reader(source) {
    // 16 + MAX_WBITS: the gzip wrapper only, with its header and trailer checked.
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) {
      throw std::bad_alloc();
    }
  }
  ~State() { inflateEnd(&z); }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  [[noreturn]] void Fail(const std::string& what) const { throw KtInputError(reader.Name(), what); }

  // Takes the next piece of the file once the last one is used up; false at the end of the file.
  bool HaveInput() {
    if (z.avail_in == 0 && !reader.AtEnd()) {
      z.avail_in = static_cast<uInt>(reader.Next());
      z.next_in = const_cast<Bytef*>(reader.Data());
    }
    return z.avail_in > 0;
  }

  // Decodes into the rest of `data`; the bytes it gave.
  size_t Inflate(uint8_t* data, size_t size) {
    z.next_out = data;
    z.avail_out = static_cast<uInt>(std::min<size_t>(size, UINT_MAX));
    const uInt room = z.avail_out;
    const bool input = HaveInput();
    const int result = inflate(&z, Z_NO_FLUSH);
    switch (result) {
      case Z_OK:
        break;
      case Z_STREAM_END:
        phase = Phase::kAfterMember;
        break;
      case Z_BUF_ERROR:  // no progress: cut inside the member where the file has ended
        if (!input) {
          Fail(input_text::Truncated(kFormat));
        }
        Fail(input_text::Corrupt(kFormat));
      case Z_MEM_ERROR:
        throw std::bad_alloc();
      default:  // Z_DATA_ERROR (a bad header, block, CRC or length), Z_NEED_DICT
        Fail(input_text::Corrupt(kFormat));
    }
    return room - z.avail_out;
  }

  // Looks at what follows a member: another member, zero bytes to the end, or nothing.
  void AfterMember() {
    if (phase == Phase::kAfterMember && z.avail_in > 0) {
      if (z.next_in[0] != 0) {
        inflateReset(&z);
        phase = Phase::kMember;
        return;
      }
      phase = Phase::kZeros;
    }
    if (phase == Phase::kZeros) {
      if (std::any_of(z.next_in, z.next_in + z.avail_in, [](Bytef b) { return b != 0; })) {
        Fail(input_text::Corrupt(kFormat));
      }
      z.avail_in = 0;
    }
  }

  KtSourceReader reader;
  z_stream z{};
  Phase phase = Phase::kMember;
};

KtGzipStream::KtGzipStream(KtByteSource& source) : state_(std::make_unique<State>(source)) {}

size_t KtGzipStream::Read(uint8_t* data, size_t size) {
  State& s = *state_;
  size_t done = 0;
  while (done < size) {
    if (s.phase == State::Phase::kMember) {
      done += s.Inflate(data + done, size - done);
    } else if (s.HaveInput()) {
      s.AfterMember();
    } else {
      break;  // the file ended after a member
    }
  }
  return done;
}

KtGzipStream::~KtGzipStream() = default;
