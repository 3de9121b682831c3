// Compressed inputs: any bytes given to the input-file reader, which tells the format by the
// contents (plain, gzip, xz, zstd, bzip2), measures the uncompressed size and streams the data.
// Corrupt data must end in KtInputError, and where both the measure and the stream succeed they
// must agree on the size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "KtInputError.h"
#include "KtInputFile.h"
#include "KtMemorySource.h"

namespace {

// A decompression bomb is cut short here: the fuzzer looks for faults, not for patience.
constexpr uint64_t kLongestStream = 64ull << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KtInputFile input(
      std::make_unique<KtMemorySource>("input.bin", std::vector<uint8_t>(data, data + size)));
  (void)input.Format();
  uint64_t measured = 0;
  bool measuredOk = false;
  try {
    measured = input.UncompressedSize();
    measuredOk = true;
  } catch (const KtInputError&) {
  }
  uint64_t streamed = 0;
  bool streamedOk = false;
  try {
    const std::unique_ptr<KtInputStream> stream = input.OpenStream();
    std::vector<uint8_t> buffer(1 << 16);
    for (;;) {
      const size_t got = stream->Read(buffer.data(), buffer.size());
      if (got == 0) {
        streamedOk = true;
        break;
      }
      streamed += got;
      if (streamed > kLongestStream) {
        break;
      }
    }
  } catch (const KtInputError&) {
  }
  if (measuredOk && streamedOk && measured != streamed) {
    std::abort();  // the size a run plans with is not the data it writes
  }
  return 0;
}
