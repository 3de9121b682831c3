/*
 * Works from the card's end towards its start: the extra region's start bounds the firmware
 * region, whose start in turn bounds the FAT space unless the boot ROM profile fixes the firmware
 * region. Each function recomputes what it needs from the context and no state is kept, so the
 * region functions can be called in any order. CheckFullLayout has to accept the context before
 * their results are used, because it tests in 64 bits the sums that they narrow to 32.
 */
#include "CardLayout.h"

#include <limits>
#include <stdexcept>

#include "BootRomProfile.h"
#include "EngineMessages.h"

namespace layout {

namespace {

constexpr uint64_t kMiB = 0x100000;

const BootRomProfile& Profile(const LayoutContext& context) {
  return ProfileOf(context.settings.target);
}

// Blocks the firmware region needs below the extra region (default targets).
uint64_t FirmwareRegionNeed(const LayoutContext& context) {
  // With 1000 firmware blocks and no extra blocks this gives 1004 for a single copy, 2001 for
  // redundant boot and 2000 when bcbBoot is set too. The sum stays in 64 bits so that
  // CheckFullLayout sees the true need.
  const uint64_t copies =
      context.settings.redundantBoot
          ? 2 * static_cast<uint64_t>(context.firmwareBlocks) + (context.settings.bcbBoot ? 0 : 1)
          : static_cast<uint64_t>(context.firmwareBlocks) + kReservedFirmwareBlocks;
  return copies + context.settings.extraBlocks;
}

// The first FAT partition as it is when it is the only one: the whole space it is given.
Region SingleFatRegion(const LayoutContext& context) {
  const BootRomProfile& profile = Profile(context);
  if (profile.fixedFirmwareRegion) {
    const uint32_t extraStart = ExtraRegion(context).start;
    return {profile.fatStart, extraStart > profile.fatStart ? extraStart - profile.fatStart : 0};
  }
  const uint32_t firmwareStart = FirmwareRegion(context).start;
  if (context.settings.bcbBoot) {
    return {0, firmwareStart - (profile.fatStart + 1)};
  }
  return {profile.fatStart, firmwareStart - profile.fatStart};
}

[[noreturn]] void Refuse(const char* text) { throw std::runtime_error(text); }

}  // namespace

// The mask works because the alignment is a power of two: block 1000 becomes 768, and 768 stays
// 768.
uint32_t AlignDown(uint32_t block) { return block & ~(kAlignmentBlocks - 1); }

uint64_t FirstPartitionBlocks(const LayoutContext& context) {
  if (context.settings.firstPartitionMiB <= 0 || context.blockSize == 0) {
    return 0;
  }
  return static_cast<uint64_t>(context.settings.firstPartitionMiB) * kMiB / context.blockSize;
}

Region ExtraRegion(const LayoutContext& context) {
  return {AlignDown(context.blockCount - context.extraRegionBlocks), context.extraRegionBlocks};
}

Region FirmwareRegion(const LayoutContext& context) {
  if (const std::optional<Region> fixed = Profile(context).fixedFirmwareRegion) {
    return *fixed;
  }
  const auto need = static_cast<uint32_t>(FirmwareRegionNeed(context));
  return {AlignDown(ExtraRegion(context).start - need), need};
}

Region FirstFatRegion(const LayoutContext& context) {
  Region region = SingleFatRegion(context);
  if (context.settings.firstPartitionMiB > 0) {
    region.count = static_cast<uint32_t>(FirstPartitionBlocks(context));
  }
  return region;
}

Region SecondFatRegion(const LayoutContext& context) {
  const Region first = FirstFatRegion(context);
  uint64_t start = first.End();
  uint64_t end = SingleFatRegion(context).End();
  const BootRomProfile& profile = Profile(context);
  // A fixed second start replaces the first partition's end, so unused blocks may lie between the
  // two partitions.
  if (profile.fixedSecondFatStart) {
    start = *profile.fixedSecondFatStart;
  }
  if (profile.fixedFirmwareRegion) {
    end = ExtraRegion(context).start;
  }
  const uint64_t count = end > start ? end - start : 0;
  return {static_cast<uint32_t>(start), static_cast<uint32_t>(count)};
}

void CheckFullLayout(const LayoutContext& context) {
  // Has to come first: ExtraRegion subtracts one count from the other and would wrap.
  if (context.extraRegionBlocks > context.blockCount) {
    Refuse(engine_text::kCardTooSmall);
  }
  const BootRomProfile& profile = Profile(context);
  const uint32_t extraStart = ExtraRegion(context).start;
  if (profile.fixedFirmwareRegion) {
    if (extraStart <= profile.fatStart) {
      Refuse(engine_text::kCardTooSmall);
    }
  } else {
    // A firmware region starting at this block leaves the FAT partition exactly one block.
    const uint64_t lowest = context.settings.bcbBoot ? 258 : profile.fatStart + 1;
    // The sum is tested first, since FirmwareRegion wraps when it does not hold. The aligned start
    // needs its own test: with extraStart 1280, a need of 1004 and lowest 257, the sum 1261 fits,
    // but 276 aligns down to 256 and is refused.
    if (FirmwareRegionNeed(context) + lowest > extraStart ||
        FirmwareRegion(context).start < lowest) {
      Refuse(engine_text::kCardTooSmall);
    }
  }
  if (context.settings.firstPartitionMiB <= 0) {
    return;
  }
  const Region single = SingleFatRegion(context);
  const uint64_t firstEnd = single.start + FirstPartitionBlocks(context);
  // FirstFatRegion narrows this count to 32 bits, so a larger one must not get past here.
  if (FirstPartitionBlocks(context) == 0 ||
      FirstPartitionBlocks(context) > std::numeric_limits<uint32_t>::max()) {
    Refuse(engine_text::kNoRoomForSecondFat);
  }
  if (const std::optional<uint32_t> secondStart = profile.fixedSecondFatStart) {
    if (firstEnd > *secondStart) {
      Refuse(engine_text::kFirstFatOverlapsSecond);
    }
    if (extraStart <= *secondStart) {
      Refuse(engine_text::kCardTooSmall);
    }
    return;
  }
  // Equality is refused as well, because the second partition would hold no block.
  if (firstEnd >= single.End()) {
    Refuse(engine_text::kNoRoomForSecondFat);
  }
}

}  // namespace layout
