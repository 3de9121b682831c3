/*
 * Build picks the steps for the kind of run, and each step appends its writes to the plan next to
 * the details it records about them. The sequence of the calls is therefore the sequence of the
 * writes, and moving one changes the plan's order. For a full layout the positions come from the
 * layout functions, for an update from the partition entries in the context. A skipped step leaves
 * no trace in the plan.
 */
#include "CardPlanBuilder.h"

#include <algorithm>

#include "BootRecords.h"
#include "BootRomProfile.h"
#include "CardLayout.h"
#include "EngineMessages.h"
#include "FatVolumeParameters.h"
#include "KtBlockMath.h"

namespace card_plan {

namespace {

using Blocks = CardPlan::Blocks;
using Part = CardPlan::Part;

constexpr uint32_t kExtraChunkBytes = 4096;

// False both for redundant boot and for targets without boot records; AddFirmware tells the two
// apart by testing redundantBoot next.
bool SingleCopyRecords(const PlanContext& context) {
  return ProfileOf(context.layout.settings.target).writesBootRecords &&
         !context.layout.settings.redundantBoot;
}

// The first block of the firmware partition the run writes into.
uint64_t PartitionStart(const PlanContext& context) {
  if (context.kind == CardPlan::Kind::Update) {
    return context.firmwareEntry.start;
  }
  return layout::FirmwareRegion(context.layout).start;
}

// Where the (first) copy goes.
uint64_t FirmwarePosition(const PlanContext& context) {
  // The later assignment wins: a raw offset overrides a placement block, which overrides the place
  // behind the boot records. For a partition at 0x1000 the default is 0x1004 for a single copy,
  // 0x1001 for redundant boot and 0x1000 when bcbBoot is set too. A raw offset of 1024 bytes on
  // 512-byte blocks gives block 2.
  const LayoutContext& layoutContext = context.layout;
  const uint64_t partition = PartitionStart(context);
  uint64_t position =
      partition + (layoutContext.settings.redundantBoot ? (layoutContext.settings.bcbBoot ? 0u : 1u)
                                                        : layout::kReservedFirmwareBlocks);
  if (context.placementBlock) {
    position = *context.placementBlock;
  }
  if (context.layout.settings.rawMode && layoutContext.blockSize != 0) {
    position = static_cast<uint64_t>(context.layout.settings.rawOffset) / layoutContext.blockSize;
  }
  return position;
}

void AddFirmware(const PlanContext& context, CardPlan& plan) {
  // The skip is limited to the file's size, so a larger one leaves 0 bytes instead of wrapping.
  const uint64_t remaining =
      context.firmwareBytes -
      std::min(static_cast<uint64_t>(context.layout.settings.skipBytes), context.firmwareBytes);
  const uint64_t blocks = kt::BlocksFor(remaining, context.layout.blockSize);
  const uint64_t position = FirmwarePosition(context);
  std::optional<uint64_t> ldt;
  std::optional<uint64_t> config;
  if (context.kind != CardPlan::Kind::DirectWrite) {
    const uint64_t partition = PartitionStart(context);
    CardPlan::Records records;
    // Taken from the context rather than from the blocks computed above, which leave out the
    // skipped bytes.
    records.firmwareBlocks = context.layout.firmwareBlocks;
    if (SingleCopyRecords(context)) {
      // Counted from the partition and not from position, so it stays the same when a placement
      // block moves the firmware. With the partition at 0x1000, the config block is 0x1000, the
      // reserved blocks are 0x1001 to 0x1003 and this is 0x1004.
      records.dataStart = partition + layout::kReservedFirmwareBlocks;
      plan.records = records;
      if (ProfileOf(context.layout.settings.target).writesLdt) {
        ldt = boot_records::kLdtBlock;
        plan.writes.push_back({Part::Ldt, engine_text::kWriteLdt, {*ldt, 1}});
      }
      plan.writes.push_back({Part::Reserved,
                             engine_text::kWriteReserved,
                             {partition + 1, layout::kReservedFirmwareBlocks - 1}});
      config = partition;
      plan.writes.push_back({Part::Config, engine_text::kWriteConfig, {*config, 1}});
    } else if (context.layout.settings.redundantBoot) {
      records.redundant = true;
      // Has to agree with the default in FirmwarePosition, which places the copy itself.
      records.firstCopy = context.layout.settings.bcbBoot ? partition : partition + 1;
      plan.records = records;
      config =
          context.layout.settings.bcbBoot ? uint64_t{context.layout.blockCount} - 1 : partition;
      plan.writes.push_back({Part::Config, engine_text::kWriteRedundantConfig, {*config, 1}});
    }
  }
  if (!context.hasFirmware) {
    return;  // the records are written all the same
  }
  if (!context.layout.settings.redundantBoot) {
    plan.copies.push_back({ldt, config, {position, blocks}});
    plan.writes.push_back({Part::Firmware, engine_text::kWriteFirmware, {position, blocks}});
    return;
  }
  // Both copies name the same config block and carry no LDT block. With position 0x1001 and 0x200
  // blocks, the second copy starts at 0x1201.
  plan.copies.push_back({ldt, config, {position, blocks}});
  plan.copies.push_back({ldt, config, {position + blocks, blocks}});
  plan.writes.push_back({Part::Firmware, engine_text::kWriteFirstCopy, {position, blocks}});
  plan.writes.push_back(
      {Part::Firmware, engine_text::kWriteSecondCopy, {position + blocks, blocks}});
}

void AddFat(const PlanContext& context, const Region& region, const char* label, const char* what,
            CardPlan& plan) {
  const LayoutContext& layoutContext = context.layout;
  // The formatter shortens a partition that runs past the card.
  uint32_t count = region.count;
  // The test on the start keeps the subtraction from wrapping. A partition starting at block 900
  // with 200 blocks on a card of 1000 is planned with 100.
  if (region.start <= layoutContext.blockCount && region.End() > layoutContext.blockCount) {
    count = layoutContext.blockCount - region.start;
  }
  // The type follows from the size of the whole card, not of this partition, so both FAT
  // partitions get the same one.
  const FatType type =
      fat_volume::ChooseType(layoutContext.blockCount, layoutContext.blockSize, false);
  const std::optional<FatVolumeParameters> volume =
      fat_volume::Compute(type, count, layoutContext.blockSize);
  if (!volume) {
    return;  // the engine refuses such a partition before it plans
  }
  // Only the area before the clusters counts as written. The files put into the partition have
  // writes of their own behind it, and Check would report them as collisions if this write covered
  // the whole partition.
  const uint64_t formatted = uint64_t{volume->RootDirStart()} + volume->rootDirSectors;
  const uint32_t clusterBytes = volume->sectorsPerCluster * layoutContext.blockSize;
  plan.fats.push_back({type, clusterBytes, label, region.start, count, formatted});
  plan.writes.push_back({Part::Fat, what, {region.start, formatted}});
}

void AddExtra(const PlanContext& context, uint64_t start, CardPlan& plan) {
  // Rounded up to whole chunks first and to blocks after that: 10000 bytes become 3 chunks or
  // 12288 bytes, which are 24 blocks of 512 bytes.
  const uint64_t bytes =
      kt::BlocksFor(context.extraImageBytes, kExtraChunkBytes) * kExtraChunkBytes;
  const Blocks blocks{start, kt::BlocksFor(bytes, context.layout.blockSize)};
  plan.extra = blocks;
  plan.writes.push_back({Part::Extra, engine_text::kWriteExtraImage, blocks});
}

}  // namespace

CardPlan Build(const PlanContext& context) {
  const LayoutContext& layoutContext = context.layout;
  CardPlan plan;
  plan.kind = context.kind;
  plan.blockSize = layoutContext.blockSize;
  plan.blockCount = layoutContext.blockCount;
  switch (context.kind) {
    case CardPlan::Kind::DirectWrite:
      AddFirmware(context, plan);
      break;
    // The two parts are independent, and the table and the FAT partitions get no write.
    case CardPlan::Kind::Update:
      if (context.updateFirmware) {
        AddFirmware(context, plan);
      }
      if (context.updateExtra) {
        AddExtra(context, context.thirdEntry.start, plan);
      }
      break;
    case CardPlan::Kind::FullLayout:
      AddFirmware(context, plan);
      if (context.layout.settings.formatFat) {
        AddFat(context, layout::FirstFatRegion(layoutContext), engine_text::kFirstFatLabel,
               engine_text::kWriteFirstFat, plan);
        // The files go between the two FAT writes, and only when the first partition is formatted.
        plan.files = context.files;
        plan.writes.insert(plan.writes.end(), context.fileWrites.begin(), context.fileWrites.end());
        if (layoutContext.settings.firstPartitionMiB > 0) {
          AddFat(context, layout::SecondFatRegion(layoutContext), engine_text::kSecondFatLabel,
                 engine_text::kWriteSecondFat, plan);
        }
      }
      // On targets without a fixed firmware region, bcbBoot starts the first FAT partition at
      // block 0, where an MBR would collide with it.
      if (!layoutContext.settings.bcbBoot) {
        plan.writesTable = true;
        plan.entries = context.table;
        plan.writes.push_back({Part::Table, engine_text::kWriteMbr, {0, 1}});
      }
      if (context.writesExtra) {
        AddExtra(context, layout::ExtraRegion(layoutContext).start, plan);
      }
      break;
  }
  return plan;
}

}  // namespace card_plan
