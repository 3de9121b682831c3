// Streaming an extra image onto a card: throughput of the piece loop (file reads, zero
// padding, one device write per piece) and the process's peak memory, which must not grow
// with the image's size. The card discards what it receives; the image is a sparse file.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "CKtBlockDevice.h"
#include "CKtDevicePath.h"
#include "CKtExtraComponent.h"
#include "KtImageCopy.h"

namespace {

class DiscardingCard : public CKtBlockDevice {
 public:
  using CKtBlockDevice::ReadBlocks;
  using CKtBlockDevice::WriteBlocks;
  DiscardingCard() : CKtBlockDevice(&reference_) {}
  uint32_t GetBlockSize() override { return 512; }
  uint32_t GetBlockCount() override { return 0xFFFFFFFFu; }
  void Open() override {}
  void Close() override {}
  bool IsOpen() override { return true; }
  void ReadBlocks(uint32_t, uint32_t, uint8_t*) override {}
  void WriteBlocks(uint32_t, uint32_t count, const uint8_t* data) override {
    benchmark::DoNotOptimize(data[static_cast<size_t>(count) * 512 - 1]);
  }

 private:
  CKtDevicePath reference_{"(discarding card)"};
};

long PeakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void BM_ExtraImageStream(benchmark::State& state) {
  const auto size = static_cast<uint64_t>(state.range(0)) << 20;
  const std::string path =
      (std::filesystem::temp_directory_path() / "cardprep-bench-extra.img").string();
  { std::ofstream create(path, std::ios::binary | std::ios::trunc); }
  std::filesystem::resize_file(path, size);
  CKtExtraComponent extra(path, "CKtExtraComponent");
  DiscardingCard card;
  KtImageCopy copy;
  const long before = PeakKiB();
  // No output sink is installed: the progress goes nowhere.
  for (auto _ : state) {
    extra.WriteTo(0, card, copy);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
  state.counters["peak_growth_KiB"] = static_cast<double>(PeakKiB() - before);
  std::filesystem::remove(path);
}

BENCHMARK(BM_ExtraImageStream)->Arg(16)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
