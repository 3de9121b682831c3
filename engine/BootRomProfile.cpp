#include "BootRomProfile.h"

#include <array>
#include <cstddef>

#include "PartitionTable.h"

namespace {

constexpr uint32_t kFatStart = 256;

// The Windows CE ROMs read the firmware from blocks 2 to 0x2FFFF, whatever the table says,
// and the images' names choose their blocks.
constexpr Region kWinCeRegion{2, 0x2FFFE};
constexpr uint32_t kWinCeFat = 0x30000;
constexpr std::optional<uint32_t> kNone = std::nullopt;
constexpr std::optional<Region> kBelowExtra = std::nullopt;

// One row per target, in the order of TargetKind, each field in the order of BootRomProfile:
//   target, firmware type, slots (firmware, first FAT, second FAT, extra, formatter base),
//   fixed firmware region, FAT start, fixed second FAT start, boot records, LDT,
//   room before the first FAT, spare blocks of an update, extra blocks, placement.
// JQ1 finds its firmware behind block 256, below the first FAT partition, and needs one
// block more than the reserved ones there; JQ2 reads no LDT block.
constexpr std::array<BootRomProfile, 5> kProfiles{{
    {TargetBoth, mbr::kTypeFirmware, 1, 0, 3, 2, 0, kBelowExtra, kFatStart, kNone,  //
     true, true, false, 0, true, nullptr},
    {TargetJq1, mbr::kTypeFirmware, kNone, 0, 3, 2, 0, kBelowExtra, kFatStart, kNone,  //
     true, true, true, 1, true, nullptr},
    {TargetJq2, mbr::kTypeFirmware, 1, 0, 3, 2, 0, kBelowExtra, kFatStart, kNone,  //
     true, false, false, 0, true, nullptr},
    {TargetKestal, mbr::kTypeWinCeFirmware, 0, 1, 2, 2, 1, kWinCeRegion, kWinCeFat, 0x32AAA,  //
     false, false, false, 0, false, wince::KestalPlacement},
    {TargetLoram, mbr::kTypeWinCeFirmware, 0, 1, 2, 2, 1, kWinCeRegion, kWinCeFat, kNone,  //
     false, false, false, 0, false, wince::LoramPlacement},
}};

constexpr bool RowsInTargetOrder() {
  for (std::size_t index = 0; index < kProfiles.size(); ++index) {
    if (static_cast<std::size_t>(kProfiles[index].target) != index) {
      return false;
    }
  }
  return true;
}
static_assert(RowsInTargetOrder(), "the profiles' rows follow TargetKind");

}  // namespace

const BootRomProfile& ProfileOf(TargetKind target) {
  const auto index = static_cast<std::size_t>(target);
  return index < kProfiles.size() ? kProfiles[index] : kProfiles[0];
}
