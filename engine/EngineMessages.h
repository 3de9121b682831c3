#pragma once

#include <cinttypes>

// The fixed texts of the imaging engine, each in one place.
namespace engine_text {

inline constexpr const char* kNoFirmwareRoom = "no room for the firmware";
// Also raised when an update could place the extra image but has no partition for the firmware
// named with it.
inline constexpr const char* kNoRomForFirmware = "no rom for firmware file";
inline constexpr const char* kNoRomForExtra = "no rom for extra file";
inline constexpr const char* kWrongExtraFile = "wrong extra file";
inline constexpr const char* kSkipTooBig = "skip bigger than firmware size";
inline constexpr const char* kReadBackVerifyFailure = "read back verify failure";

inline constexpr const char* kCardTooSmall =
    "card too small for the firmware, the extra image and a FAT partition";
inline constexpr const char* kNoRoomForSecondFat =
    "first FAT partition leaves no room for the second";
inline constexpr const char* kFirstFatOverlapsSecond =
    "first FAT partition reaches into the second FAT partition";
inline constexpr const char* kFirmwareRegionTooSmall =
    "firmware does not fit in the firmware region";
inline constexpr const char* kFirmwareBeyondCard =
    "firmware does not fit on the card at that position";
inline constexpr const char* kFirstPartitionTooLarge = "first FAT partition to large";
inline constexpr const char* kInvalidPartitionTable = "invalid partition table on the card";
// Followed by what is written where.
inline constexpr const char* kPlannedWriteBeyondCard =
    "planned write reaches past the end of the card: ";
inline constexpr const char* kPlannedWritesCollide = "planned writes overlap: ";
inline constexpr const char* kNegativeOffset = "negative offset or skip";
inline constexpr const char* kUnalignedOffset = "offset is not a multiple of the block size";
// -put on a run that formats no FAT partition.
inline constexpr const char* kPutDirectWrite = "-put: -raw and -img write no FAT partition";
inline constexpr const char* kPutUpdate =
    "-put: an in-place update formats no FAT partition (-a lays the card out anew)";
inline constexpr const char* kPutNoFormat = "-put: -n formats no FAT partition";

// The Windows CE placement lines; %x is the block.
inline constexpr const char* kFlashingXldr = "Flashing xldr.nb0 at sector 0x%x\n";
inline constexpr const char* kFlashingEboot = "Flashing eboot.nb0 at sector 0x%x\n";
inline constexpr const char* kFlashingNk = "Flashing NK.nb0 at sector 0x%x\n";

// A FAT volume label field holds 11 bytes, which limits the length of both labels.
inline constexpr const char* kFirstFatLabel = "WinCE_1";
inline constexpr const char* kSecondFatLabel = "WinCE_2";

// What each write of a plan puts on the card, as -plan and the refusals of a plan name it.
inline constexpr const char* kWriteLdt = "the LDT block";
inline constexpr const char* kWriteReserved = "the reserved blocks";
inline constexpr const char* kWriteConfig = "the config block";
inline constexpr const char* kWriteRedundantConfig = "the redundant-boot config block";
inline constexpr const char* kWriteFirmware = "the firmware";
inline constexpr const char* kWriteFirstCopy = "the first firmware copy";
inline constexpr const char* kWriteSecondCopy = "the second firmware copy";
inline constexpr const char* kWriteExtraImage = "the extra image";
inline constexpr const char* kWriteFirstFat = "the first FAT partition";
inline constexpr const char* kWriteSecondFat = "the second FAT partition";
inline constexpr const char* kWriteMbr = "the MBR";
// Followed by the path in the first FAT partition.
inline constexpr const char* kWritePutFile = "the file put at ";
inline constexpr const char* kWritePutFolder = "the folder made at ";
inline constexpr const char* kWritePutRoot = "the root folder of the files put";
// Where a write lies, behind its name in a refusal, and the word between two writes.
inline constexpr const char* kWriteBlock = " (block %#" PRIx64 ")";
inline constexpr const char* kWriteBlocks = " (blocks %#" PRIx64 " to %#" PRIx64 ")";
inline constexpr const char* kWritesAnd = " and ";
// The kinds of run and of FAT file system, as -plan and -json name them.
inline constexpr const char* kKindDirectWrite = "direct write";
inline constexpr const char* kKindUpdate = "in-place update";
inline constexpr const char* kKindFullLayout = "full layout";
inline constexpr const char* kFat12 = "FAT12";
inline constexpr const char* kFat16 = "FAT16";
inline constexpr const char* kFat32 = "FAT32";

}  // namespace engine_text
