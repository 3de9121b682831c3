#include "CardCheck.h"

#include <algorithm>

#include "CKtBlockDevice.h"
#include "CKtCardPrep.h"
#include "ComparingDevice.h"
#include "FirstDifference.h"
#include "KtAlignedBuffer.h"
#include "RunTexts.h"

namespace card_check {

namespace {

// A region is read in pieces of at most this many bytes.
constexpr uint64_t kPieceBytes = 1u << 20;

// Whether the byte at `at`, which differs from the planned one by the bits of `change`, is
// one a system changes (or changes only those bits of) as it uses the card.
bool Ignored(const PlannedBytes& planned, uint64_t at, uint8_t change) {
  return std::any_of(planned.ignored.begin(), planned.ignored.end(),
                     [at](const auto& range) { return at >= range.first && at < range.second; }) ||
         std::any_of(planned.ignoredBits.begin(), planned.ignoredBits.end(),
                     [at, change](const auto& bits) {
                       return at == bits.first && (change & ~bits.second) == 0;
                     });
}

// Compares `write`'s blocks on the card with the planned bytes: the first block that differs
// where the bytes must be as planned, or that only the bytes a system changes in use differ.
void Compare(CKtBlockDevice& device, const CardPlan::Write& write, const PlannedBytes& planned,
             uint32_t blockSize, RegionCheck& check) {
  const uint64_t pieceBlocks = std::max<uint64_t>(1, kPieceBytes / blockSize);
  KtAlignedBuffer piece(pieceBlocks * blockSize);
  for (uint64_t done = 0; done < write.blocks.count; done += pieceBlocks) {
    const uint64_t blocks = std::min(pieceBlocks, write.blocks.count - done);
    device.ReadBlocks(static_cast<uint32_t>(write.blocks.start + done),
                      static_cast<uint32_t>(blocks), piece.Data());
    const uint64_t base = done * blockSize;
    uint64_t at = std::max<uint64_t>(base, planned.firstByte);
    const uint64_t to = std::min<uint64_t>(base + blocks * blockSize, planned.bytes.size());
    while (at < to) {
      at += byte_compare::FirstDifference(planned.bytes.data() + at, piece.Data() + (at - base),
                                          static_cast<std::size_t>(to - at));
      if (at == to) {
        break;
      }
      if (Ignored(planned, at, planned.bytes[at] ^ piece.Data()[at - base])) {
        ++at;
        continue;
      }
      if (planned.inUseFrom != 0 && at >= planned.inUseFrom) {
        check.inUse = true;  // every byte before it is as planned
      } else {
        check.firstDifference = write.blocks.start + at / blockSize;
      }
      return;
    }
  }
}

// The extra image through the engine's own copy, onto a device that compares.
RegionCheck CompareExtra(CKtCardPrep& engine, CKtBlockDevice& device, const CardPlan& plan,
                         const CardPlan::Write& write) {
  ComparingDevice comparing(device);
  engine.CopyExtraTo(plan, comparing);
  RegionCheck check;
  check.name = write.what;
  check.start = write.blocks.start;
  check.count = write.blocks.count;
  check.firstDifference = comparing.FirstDifference();
  return check;
}

}  // namespace

std::vector<RegionCheck> Compare(CKtCardPrep& engine, CKtBlockDevice& device,
                                 const CardPlan& plan) {
  std::vector<RegionCheck> checks;
  for (const CardPlan::Write& write : plan.writes) {
    if (write.part == CardPlan::Part::Extra) {
      checks.push_back(CompareExtra(engine, device, plan, write));
      continue;
    }
    const std::optional<PlannedBytes> planned = engine.PlannedContents(plan, write);
    if (!planned) {
      continue;
    }
    RegionCheck check;
    check.name = write.part == CardPlan::Part::Table ? run_text::kMbrEntries : write.what;
    check.start = write.blocks.start;
    check.count = write.blocks.count;
    Compare(device, write, *planned, plan.blockSize, check);
    checks.push_back(std::move(check));
  }
  return checks;
}

}  // namespace card_check
