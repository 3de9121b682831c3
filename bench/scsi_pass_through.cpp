// Cost of running SCSI commands through the transport: one INQUIRY (request built, worker
// thread started and joined, reply copied twice), and command-path reads of growing size.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "CKtScsiInquiry.h"
#include "CKtScsi_Nt.h"
#include "KtPassThroughRequest.h"
#include "KtStorageSystem.h"

namespace {

// A storage system with one open volume behind which a memory disk answers every command by
// copying its data area from the medium.
class MemoryScsiSystem : public KtStorageSystem {
 public:
  std::string PrepareVolume(const KtVolumeTarget&) override { return {}; }
  KtStorageHandle OpenVolume(const KtVolumeTarget&) override { return MakeHandle(1); }
  KtStorageHandle OpenPhysicalDrive(uint32_t, KtOpenMode) override { return {}; }
  bool Lock(const KtStorageHandle&) override { return true; }
  bool Unlock(const KtStorageHandle&) override { return true; }
  bool Dismount(const KtStorageHandle&) override { return true; }
  bool GetDeviceNumber(const KtStorageHandle&, KtDeviceNumber&) override { return false; }
  bool GetGeometry(const KtStorageHandle&, KtDiskGeometry&) override { return false; }
  bool IsRemovable(const KtStorageHandle&) override { return false; }
  bool DeleteLayout(const KtStorageHandle&) override { return false; }
  bool SetLayout(const KtStorageHandle&, const KtDriveLayout&) override { return false; }
  bool GetLayout(const KtStorageHandle&, KtDriveLayout&) override { return false; }
  bool ReadAt(const KtStorageHandle&, uint64_t, uint8_t*, uint64_t) override { return false; }
  bool WriteAt(const KtStorageHandle&, uint64_t, const uint8_t*, uint64_t) override {
    return false;
  }
  bool Flush(const KtStorageHandle&) override { return true; }
  void Sleep(uint32_t) override {}
  std::vector<KtDiskUse> DiskUses() override { return {}; }
  int32_t LastError() const override { return 0; }
  // Copies from the start of the medium whatever the command asks, so the data length must not
  // exceed the 64 MiB held there. The largest read below, 131070 blocks of 512 bytes, is 67107840
  // bytes, 1024 short of that.
  int32_t SendPassThrough(const KtStorageHandle&, KtPassThroughRequest& request) override {
    std::memcpy(request.DataArea(), medium_.data(), request.GetDataLength());
    return 0;
  }

 protected:
  void Release(KtStorageHandle::Id) override {}

 private:
  // Allocated and filled when the system is built, which both benchmarks do before their timed
  // loop.
  std::vector<uint8_t> medium_ = std::vector<uint8_t>(64 << 20, 0x5A);
};

// Opens the transport before returning it, so that opening stays out of the measured time. The
// transport takes over the memory system.
std::unique_ptr<CKtScsi_Nt> MakeTransport() {
  auto transport = std::make_unique<CKtScsi_Nt>(std::make_unique<MemoryScsiSystem>(),
                                                KtVolumeTarget::ForLetter(u'G'), "CKtScsi_Nt");
  transport->Open();
  return transport;
}

void Inquiry(benchmark::State& state) {
  auto transport = MakeTransport();
  for (auto _ : state) {
    // A fresh command for each iteration, so building and destroying it counts in the figure.
    CKtScsiInquiry inquiry("CKtScsiInquiry");
    benchmark::DoNotOptimize(transport->SendCommand(inquiry));
  }
}
BENCHMARK(Inquiry);

void CommandPathRead(benchmark::State& state) {
  auto transport = MakeTransport();
  const auto blocks = static_cast<uint32_t>(state.range(0));
  CKtByteArray data(blocks * 512);
  for (auto _ : state) {
    // The qualified name calls the CKtScsi version directly, without virtual dispatch, even where
    // the transport's class overrides it.
    benchmark::DoNotOptimize(transport->CKtScsi::ReadBlocks(data, blocks, 0, 512));
  }
  // The iteration count is widened first, so the whole product is computed in 64 bits.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * blocks * 512);
}
// In blocks of 512 bytes: 512 bytes, 1 MiB, 512 bytes short of 32 MiB, and 1 KiB short of 64 MiB.
BENCHMARK(CommandPathRead)->Arg(1)->Arg(2048)->Arg(65535)->Arg(131070);

}  // namespace

BENCHMARK_MAIN();
