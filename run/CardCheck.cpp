#include "CardCheck.h"

#include <algorithm>

#include "CKtBlockDevice.h"
#include "CKtByteArray.h"
#include "CKtCardPrep.h"
#include "RunTexts.h"

namespace card_check {

namespace {

// A region is read in pieces of at most this many bytes.
constexpr uint64_t kPieceBytes = 1u << 20;

// The first block of `write` whose planned bytes differ from the card's.
std::optional<uint64_t> FirstDifference(CKtBlockDevice& device, const CardPlan::Write& write,
                                        const PlannedBytes& planned, uint32_t blockSize) {
  const uint64_t pieceBlocks = std::max<uint64_t>(1, kPieceBytes / blockSize);
  CKtByteArray piece(static_cast<uint32_t>(pieceBlocks * blockSize));
  for (uint64_t done = 0; done < write.blocks.count; done += pieceBlocks) {
    const uint64_t blocks = std::min(pieceBlocks, write.blocks.count - done);
    device.ReadBlocks(static_cast<uint32_t>(write.blocks.start + done),
                      static_cast<uint32_t>(blocks), piece.Data());
    const uint64_t from = std::max<uint64_t>(done * blockSize, planned.firstByte);
    const uint64_t to = std::min<uint64_t>((done + blocks) * blockSize, planned.bytes.size());
    for (uint64_t at = from; at < to; ++at) {
      if (piece.Data()[at - done * blockSize] != planned.bytes[at]) {
        return write.blocks.start + at / blockSize;
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::vector<RegionCheck> Compare(CKtCardPrep& engine, CKtBlockDevice& device,
                                 const CardPlan& plan) {
  std::vector<RegionCheck> checks;
  for (const CardPlan::Write& write : plan.writes) {
    const std::optional<PlannedBytes> planned = engine.PlannedContents(plan, write);
    if (!planned) {
      continue;
    }
    RegionCheck check;
    check.name = write.part == CardPlan::Part::Table ? run_text::kMbrEntries : write.what;
    check.start = write.blocks.start;
    check.count = write.blocks.count;
    check.firstDifference = FirstDifference(device, write, *planned, plan.blockSize);
    checks.push_back(std::move(check));
  }
  return checks;
}

}  // namespace card_check
