/*
 * Turns the facts, plans and check results handed to it into the program's text lines, using the
 * formats in ToolTexts.h. Fixed lines are filled in here, while the longer ones (plan, card
 * values, disk list, device identity) arrive already formatted from helpers. Nothing is kept
 * between calls, so the order of the lines is the order in which the caller invokes the methods.
 */
#include "TextCardReport.h"

#include <cstdint>
#include <string>

#include "IdentityLines.h"
#include "KtDeviceIdentity.h"
#include "ListFormat.h"
#include "ReportFormat.h"
#include "ToolTexts.h"

namespace {

const char* YesNo(bool value) { return value ? tooltext::kYes : tooltext::kNo; }

}  // namespace

// Info and Plan both call this first, so input lines head either report. Each line has its own
// condition, and a plain firmware file without a map adds nothing.
void TextCardReport::Inputs(const CardFacts& drive) {
  if (drive.hasFirmware && drive.firmwareFormat != KtInputFormat::kPlain) {
    // The casts here and below match the %llu in the formats, whatever integer type the field has.
    Print(tooltext::kFirmwareInputLine, input_format::Name(drive.firmwareFormat),
          static_cast<unsigned long long>(drive.firmwareBytes));
  }
  if (drive.hasExtraImage && drive.extraFormat != KtInputFormat::kPlain) {
    Print(tooltext::kExtraInputLine, input_format::Name(drive.extraFormat),
          static_cast<unsigned long long>(drive.extraImageBytes));
  }
  if (!drive.blockMapPath.empty()) {
    Print(tooltext::kBlockMapLine, drive.blockMapPath.c_str(),
          static_cast<unsigned long long>(drive.mappedBytes));
  }
}

void TextCardReport::Drive(const CardFacts& drive) {
  Print(tooltext::kDrivePathLine, drive.drive.c_str());
  Print(tooltext::kRemovableLine, YesNo(drive.removable));
  Print(tooltext::kBlockSizeLine, drive.blockSize);
  Print(tooltext::kBlockCountLine, drive.blockCount);
}

void TextCardReport::Firmware(const CardFacts& drive) {
  // Both values are narrowed to 32 bits because the format prints them with %#x.
  Print(tooltext::kFirmwareSizeLine, static_cast<uint32_t>(drive.firmwareBytes),
        static_cast<uint32_t>(drive.firmwareBlocks));
  Print(tooltext::kExtraBlocksLine, drive.extraBlocks);
}

// The card's state, then who the device says it is when it answers SCSI commands, then the
// card's mounted file systems, if any: the report leaves them mounted.
void TextCardReport::Info(const CardFacts& drive) {
  Inputs(drive);
  Print(tooltext::kFirmwareValidLine, YesNo(drive.firmwarePartitionValid));
  if (drive.firmwarePartitionValid) {
    Print(tooltext::kFirmwareBlockCountLine, drive.firmwarePartitionBlocks);
  }
  if (drive.identity) {
    PrintLine(FormatDeviceIdentity(*drive.identity));
  }
  std::string mounted;
  for (const KtDiskUse& use : drive.mounted) {
    // The separator goes before every entry but the first, giving for example "/dev/sdb1 on
    // /mnt/a, /dev/sdb2 on /mnt/b".
    mounted += (mounted.empty() ? "" : tooltext::kListSeparator) + use.device +
               tooltext::kMountedOn + use.place;
  }
  if (!mounted.empty()) {
    Print(tooltext::kMountedPartitionsLine, mounted.c_str());
  }
}

void TextCardReport::Plan(const CardFacts& drive, const CardPlan& plan) {
  Inputs(drive);
  PrintLine(report_format::PlanLines(plan));
  if (drive.cardValues) {
    PrintLine(report_format::CardValuesLine(*drive.cardValues));
  }
}

void TextCardReport::NoFirmwareRoom(const CardFacts& /*drive*/) {
  PrintLine(tooltext::kNoFirmwareRoom);
}

void TextCardReport::List(const std::vector<ListEntry>& cards) {
  PrintLine(list_format::Lines(cards));
}

void TextCardReport::Region(const RegionCheck& check) {
  // A difference outranks the in-use state. The test is for presence, not value, so a difference
  // at block 0 counts too.
  if (check.firstDifference) {
    Print(tooltext::kVerifyDiffers, check.name.c_str(), check.start, check.count,
          *check.firstDifference);
  } else if (check.inUse) {
    Print(tooltext::kVerifyInUse, check.name.c_str(), check.start, check.count);
  } else {
    Print(tooltext::kVerifySame, check.name.c_str(), check.start, check.count);
  }
}

void TextCardReport::Verdict(const CardFacts& /*drive*/, const CardPlan& /*plan*/,
                             std::size_t differing, std::size_t regions) {
  // With 2 of 7 regions differing the line reads "card differs: 2 of 7 regions".
  if (differing == 0) {
    PrintLine(tooltext::kCardMatches);
  } else {
    Print(tooltext::kCardDiffers, differing, regions);
  }
}
