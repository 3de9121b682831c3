// Decompression throughput of the input files as a run reads them: each file named on the
// command line is streamed to its end through KtInputFile (the format told by its contents),
// as the extra image's copy reads it. bench/compressed_inputs.sh compares the figures with each
// format's own tool piped into dd.
//
//   input_decode [benchmark options] file...
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "KtInputFile.h"

namespace {

void Decode(benchmark::State& state, const std::string& path) {
  const std::unique_ptr<KtInputFile> input = KtInputFile::Open(path);
  std::vector<uint8_t> piece(1 << 20);
  uint64_t bytes = 0;
  for (auto _ : state) {
    const std::unique_ptr<KtInputStream> stream = input->OpenStream();
    while (const size_t got = stream->Read(piece.data(), piece.size())) {
      bytes += got;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.SetLabel(input_format::Name(input->Format()));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    const std::string path = argv[i];
    benchmark::RegisterBenchmark(("decode/" + path).c_str(), Decode, path)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
