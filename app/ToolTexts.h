#pragma once

#include <cinttypes>

// Every fixed text of the front end, kept here so that each lives in one place.
namespace tooltext {

// The program's version and the notice printed after it (no newline follows the notice).
inline constexpr char kVersion[] = "1.7.3.001";
inline constexpr char kCopyrightNotice[] =
    "Copyright (c) the cardprep developers. Provided as is, without warranty.";
inline constexpr char kVersionFormat[] = "%s %s\n%s";

// Stands in for the program's name when the argument vector is empty.
inline constexpr char kDefaultProgramName[] = "cardprep";

// Printed as a format string with the program's name for "%s". Tabs and trailing blanks are
// part of the text.
inline constexpr char kUsage[] =
    "Usage: %s [options]\n"
    "Options:\n"
    "  -h, -?, -help                 Show this help\n"
    "  -v, -version                  Display the version\n"
    "  -f, -file <path>              Input firmware file\n"
    "  -d, -drive <char>             Drive letter (no colon, case does not matter)\n"
    "  -a, -always-format            Always reformat entire drive\n"
    "  -x, -extra <int>              Extra kilobytes in firmware region\n"
    "  -e, -extra-image <path>       Extra (3rd) partition image file\n"
    "  -n, -no-format                Do not format the FAT32 partition\n"
    "  -i, -info                     Show info about the drive, do not format\n"
    "  -JQ1                          Format drive for JQ1 ROM only\n"
    "  -JQ2                          Format drive for JQ2+ ROM only\n"
    "  -kestal                        Format driver for Kestal ROM only\n"
    "  -loram                        Format driver for Loram ROM only\n"
    "  -img, -bin                    Preformatted image is provided, dump it on the device "
    "starting at block 0\n"
    "  -redundant_boot, -dual_boot, \n"
    "  -secondary_boot               Format the drive for secondary boot with primary and "
    "secondary image and config block\n"
    "  -bcb, -BCB                    Format the drive for BCB boot\n"
    "  -raw                          Write Image to physical location\n"
    "  -offset\t\t\t\t\t\tphysical location offset, must be used with -raw\n"
    "  -skip                         skip how many byte of firmware image, must be used with -raw\n"
    "                                typical usage for linux uboot.bin is \n"
    "                                   cardprep -raw -offset 0x400 -skip 0x400 -f uboot.bin -d G\n"
    "  -p, -extra-partition <size>\tCreate 2 FAT32 Partitions \n"
    "\t\t\t\t\t\t\t\tthe parameter is the size of the first Partition in MByte \n"
    "\t\t\t\t\t\t\t\tthe second partition will be the rest of the capacity of the uSD card\n"
    "\n"
    "The -f and -d options are required. All other options are optional. By default,\n"
    "the tool will not reformat the entire drive. If it cannot place the firmware\n"
    "without reformatting, it will display a message. You can then run the tool\n"
    "again using the -always-format option.\n"
    "\n"
    "\n"
    "The -e option used created 3rd partition with extra image file such ext3 for linuxboot image "
    "create\n"
    "By default, the drive will be formatted so that it can work on both JQ1 and\n"
    "JQ2 (and above) devices. Using the -JQ1 or -JQ2 switch will cause the drive\n"
    "to be formatted so that it works with only that ROM version.\n"
    "\n"
    "Based on the -kestal option and the name of the nb0 file, the address to flash\n"
    "the Kestal file on the card is determined automatically by cardprep\n"
    "\n"
    "The -no-format option causes the tool to skip writing the FAT partition, but\n"
    "still writes the corresponding partition entry in the MBR. This lets you use\n"
    "the operating system's native formatter.\n";

// Printed after the usage text: this head line, the platform's lines on naming a card by a path
// (drive_naming::PathUsageLines), then how a card image file is sized.
inline constexpr char kUsagePathsHead[] =
    "\n"
    "On this system a card can also be named by a path, and a card image file can be given a "
    "size:\n";
inline constexpr char kUsageImageSize[] =
    "  -size <n>                     Size in bytes of the card image file named by -d <path>, or "
    "of\n"
    "                                each card of -cards: a missing file is created with this "
    "length,\n"
    "                                an existing file must have it. Every card named is then an "
    "image\n"
    "                                file: a block device is refused before any card is touched.\n"
    "                                n is a multiple of 512, in decimal or 0x hexadecimal, and may "
    "end\n"
    "                                in K, M or G (powers of 1024), for example -size 64M\n";

// Printed after the platform's block on every platform: the dry run and the JSON reports.
inline constexpr char kUsageReports[] =
    "\n"
    "Reports that write nothing:\n"
    "  -plan                         Make every check of the run these options ask for and show "
    "what it\n"
    "                                would write (partition entries, FAT partitions, the LDT, "
    "config and\n"
    "                                firmware blocks of each copy, the extra image), without "
    "writing;\n"
    "                                with -size a missing image file is not created\n"
    "  -verify                       Compare the card with what the run these options ask for "
    "would\n"
    "                                write, region by region, without writing; exit status 0 "
    "only\n"
    "                                when the card matches\n"
    "  -json                         With -i, -plan or -verify: the report as one JSON object\n";

// Printed last: compressed inputs and block maps.
inline constexpr char kUsageInputs[] =
    "\n"
    "Inputs: -f, -img and -e take files compressed with gzip, xz, zstd or bzip2 as well (told by\n"
    "their contents); the card gets the uncompressed data.\n"
    "  -bmap <file>                  The block map of the -e image: only the blocks it maps are\n"
    "                                written, each checked against its checksum. Without it a map\n"
    "                                beside the image (<image>.bmap, or <image without .gz, .xz,\n"
    "                                .zst or .bz2>.bmap) is used\n"
    "  -nobmap                       Write all of the -e image, ignoring a map beside it\n";

// Printed after the inputs: finding the card.
inline constexpr char kUsageCards[] =
    "\n"
    "Finding the card:\n"
    "  -l, -list                     List the disks a card could be, cards first, with their "
    "size,\n"
    "                                bus, maker, firmware partition and mounted partitions, and "
    "the\n"
    "                                line a run would refuse each other disk with; writes nothing\n"
    "                                (with -json: as one JSON object)\n"
    "  -allow-fixed                  Let a run write a fixed disk (a CompactFlash card in an IDE "
    "or\n"
    "                                SATA adapter looks like one); the system disk stays refused\n";

// Printed after finding the card: files put into the first FAT partition.
inline constexpr char kUsageFiles[] =
    "\n"
    "Files on the card:\n"
    "  -put <source>[=<path>]        Put the file into the first FAT partition of a full layout "
    "as\n"
    "                                it is formatted, at <path> (folders separated by /, made "
    "where\n"
    "                                missing; by default the file's name in the root folder), "
    "named\n"
    "                                as Windows names it; repeatable, one file each\n";

// Printed after the files: files made for each card from its own row of values.
inline constexpr char kUsageCardValues[] =
    "\n"
    "Values of each card:\n"
    "  -card-values <file>           Give each card the next row of the CSV file (a header of\n"
    "                                column names, then one row per card) that no card took "
    "before;\n"
    "                                the journal of the rows taken is kept beside it "
    "(<file>.used)\n"
    "  -put-template <source>[=<path>]\n"
    "                                Put the file as -put does, with every {name} replaced by "
    "the\n"
    "                                card's value of that column, or by {card_index}, "
    "{card_serial},\n"
    "                                {card_vendor}, {card_product} or {time}; {{ and }} are "
    "braces;\n"
    "                                repeatable, one file each\n"
    "  -card-values-journal <file>   Keep the journal of the rows taken in this file instead\n";

// Printed last: several cards and the record of each.
inline constexpr char kUsageBatch[] =
    "\n"
    "Several cards:\n"
    "  -cards <card> ...             Prepare every card named up to the next option, all at the\n"
    "                                same time, each as a run of its own would (with -size, every\n"
    "                                card is an image file); inputs are read once for all. Lines "
    "are\n"
    "                                prefixed with the card's name, and a summary line ends the "
    "run;\n"
    "                                one card prints exactly what -d prints\n"
    "  -log <file>                   Append one JSON line per card to the file when its run ends:\n"
    "                                time, device, identity, inputs with their SHA-256, plan,\n"
    "                                result, bytes written and read back; with -verify, the mode,\n"
    "                                result (matches, differs, failed) and the regions that "
    "differ\n";

// Printed after the block on several cards: the unattended station.
inline constexpr char kUsageStation[] =
    "\n"
    "Unattended station:\n"
    "  -station <slot> ...           Watch every card slot named up to the next option (a device,\n"
    "                                or a link such as /dev/disk/by-path/...; it may appear\n"
    "                                later) and prepare each card put in, once, on its own, while\n"
    "                                the other slots go on; a card is taken again only after it\n"
    "                                was taken out. SIGINT or SIGTERM stops taking cards and "
    "waits\n"
    "                                for those being written, a second one interrupts them; the\n"
    "                                -cards summary line ends the run. -json: one JSON line per\n"
    "                                event\n"
    "  -count <n>                    Stop the station once n cards are done\n";

inline constexpr char kInvalidArgument[] = "Invalid argument: %s\n";
inline constexpr char kExceptionFound[] = "Exception found: %s\n";
inline constexpr char kUnexpectedException[] = "Error: unexpected exception\n";

// Texts of the exceptions raised while the options are read and checked.
inline constexpr char kMissingArgument[] = "missing argument";
inline constexpr char kEmptyArgument[] = "empty argument";
inline constexpr char kOffsetWithoutRaw[] = "-raw must set if use -offset";
inline constexpr char kSkipWithoutRaw[] = "-raw must set if use -skip";
inline constexpr char kEmptyFilename[] = "empty filename";
inline constexpr char kInvalidDriveLetter[] = "invalid drive letter";
inline constexpr char kInvalidImageSize[] =
    "invalid image size, -size needs a multiple of 512 bytes above 0";
inline constexpr char kImageSizeWithoutPath[] =
    "-size needs a card image file given as a path with -d or -cards";
inline constexpr char kJsonWithoutReport[] = "-json needs -i, -plan, -verify or -list";
inline constexpr char kListTakesNoCard[] = "-list takes no card and no input files";
inline constexpr char kEmptyList[] = "-cards needs at least one card";
inline constexpr char kDriveWithCards[] =
    "-d and -cards cannot be combined: name every card with -cards";
inline constexpr char kLogWithReport[] = "-log records runs and -verify: not with -i or -plan";
// "<first name> and <second name> are the same card: ..."
inline constexpr char kSameCardTwice[] = "%s and %s are the same card: name each card once";
inline constexpr char kCannotOpenLog[] = "cannot open the log file %s: %s";
inline constexpr char kCannotWriteLog[] = "cannot write the log file %s: %s";
inline constexpr char kEmptyStationList[] = "-station needs at least one slot";
inline constexpr char kInvalidCount[] = "invalid count, -count needs a whole number above 0";
inline constexpr char kCountWithoutStation[] = "-count needs -station";
// "-station cannot be combined with <option>: ..."
inline constexpr char kStationWith[] =
    "-station cannot be combined with %s: the station prepares each card put into its slots";
// "<slot> is not a card slot: ..."
inline constexpr char kNotASlot[] =
    "%s is not a card slot: -station watches devices (or the links to them), not files";
// The station's own lines, each prefixed with the slot's name away from a terminal.
inline constexpr char kSlotCardIn[] = "card in: %s";
inline constexpr char kSlotSerial[] = ", serial %s";
inline constexpr char kSlotDone[] = "done: take the card out";
inline constexpr char kSlotFailed[] = "failed: take the card out";
inline constexpr char kSlotFailedWith[] = "failed: %s: take the card out";
inline constexpr char kSlotCardOut[] = "card out";
inline constexpr char kSlotEmpty[] = "empty";
inline constexpr char kSlotWaiting[] = "waiting for the card to settle";
inline constexpr char kSlotWriting[] = "writing";
inline constexpr char kSlotReadingBack[] = "reading back %u%%";
// "stopping: waiting for <n> cards to finish (a second signal interrupts them)"
inline constexpr char kStationStopping[] =
    "stopping: waiting for %zu cards to finish (a second signal interrupts them)\n";
// The session's counts above the slots' lines on a terminal.
inline constexpr char kStationCounts[] = "%zu cards: %zu done, %zu failed, %zu writing";
// The last line of a run on several cards.
inline constexpr char kCardsSummary[] = "%zu cards: %zu done, %zu failed\n";
inline constexpr char kBlockMapWithoutImage[] = "-bmap and -nobmap need an extra image (-e)";
inline constexpr char kTemplateWithoutValues[] =
    "-put-template and -card-values-journal need -card-values";
inline constexpr char kValuesWithReport[] =
    "-card-values is for runs, -plan and -verify: not with -i";
inline constexpr char kExtraOutOfRange[] =
    "invalid extra kilobytes, -x needs a value from -1 to 2097151";

// The lines of a run, in the order they appear.
inline constexpr char kDrivePathLine[] = "drive = %s\n";
inline constexpr char kRemovableLine[] = "removable = %s\n";
inline constexpr char kBlockSizeLine[] = "device block size = %u bytes\n";
inline constexpr char kBlockCountLine[] = "device block count = %#x\n\n";
inline constexpr char kFirmwareSizeLine[] = "firmware size = %#x bytes (%#x blocks)\n";
inline constexpr char kExtraBlocksLine[] = "extra blocks = %u\n";
inline constexpr char kFirmwareValidLine[] = "firmware partition valid = %s\n";
inline constexpr char kFirmwareBlockCountLine[] = "firmware partition block count = %#x\n";
// After the report on a card with mounted file systems: each as "<device> on <mount point>",
// separated by kListSeparator.
inline constexpr char kMountedPartitionsLine[] = "mounted partitions = %s\n";
inline constexpr char kMountedOn[] = " on ";
// -i and -plan, for a compressed input and a block map.
inline constexpr char kFirmwareInputLine[] = "firmware file = %s, %llu bytes uncompressed\n";
inline constexpr char kExtraInputLine[] = "extra image = %s, %llu bytes uncompressed\n";
inline constexpr char kBlockMapLine[] = "extra image block map = %s, %llu bytes mapped\n";
inline constexpr char kListSeparator[] = ", ";
// -list: one line per disk, "<path>: <what it is>; ...", the refused ones ending in
// "; refused: <the run's line>".
inline constexpr char kNoDisksFound[] = "no disks found\n";
inline constexpr char kListGroupSeparator[] = "; ";
inline constexpr char kNoCard[] = "no card";
inline constexpr char kRefusedBy[] = "refused: ";
inline constexpr char kYes[] = "yes";
inline constexpr char kNo[] = "no";
inline constexpr char kDone[] = "done!\r\n\r\n";
// The progress of a large write: the carriage return lets the next one overwrite it.
inline constexpr char kWriteProgressLine[] = "write %d%%\r";
// On a terminal: the percentage, then the rate and the time left once they can be told.
inline constexpr char kWriteProgressPercent[] = "write %d%%";
inline constexpr char kWriteProgressRate[] = " %.1f MB/s %s left";
inline constexpr char kNoFirmwareRoom[] =
    "\nThe firmware is larger than the space currently allocated for it, or there is not already a "
    "firmware "
    "partition. You may run this tool again with the -always-format option to reformat the entire "
    "disk. But, "
    "this will erase the FAT partition. Please remember to back up the drive contents before "
    "formatting.\n";

// One line per phase of the imaging engine, indexed by the phase's number.
inline constexpr const char* kPhaseLines[] = {
    "Writing LDT...\n",
    "Writing firmware...\n",
    "Writing MBR...\n",
    "Writing first FAT partition (internal)...\n",
    "Writing second FAT partition (extra)...\n",
    "Writing Extra Data ...\n",
};

// Who a device answering SCSI commands says it is (-i).
inline constexpr char kIdentityVendor[] = "device vendor = %s\n";
inline constexpr char kIdentityProduct[] = "device product = %s\n";
inline constexpr char kIdentityCapacity[] =
    "device capacity = %" PRIu64 " bytes (%#" PRIx64 " blocks of %u bytes)\n";

// The words of a -list line: the size, the kind of disk, who made it, what its first block
// holds, its partitions and where they are mounted.
inline constexpr char kListPathSeparator[] = ": ";
inline constexpr char kListBytesOpen[] = " (";
inline constexpr char kListBytesClose[] = " bytes)";
inline constexpr char kListUnknownBus[] = "unknown bus";
inline constexpr char kListBackingFileOf[] = " of ";
inline constexpr char kListRemovable[] = "removable";
inline constexpr char kListHotPluggable[] = "hot-pluggable";
inline constexpr char kListMemoryCard[] = "memory card";
inline constexpr char kListSerial[] = "serial ";
inline constexpr char kListNotRead[] = "not read";
inline constexpr char kListFirmwarePartition[] = "firmware partition";
inline constexpr char kListNoFirmwarePartition[] = "no firmware partition";
inline constexpr char kListPartitions[] = "partitions ";
inline constexpr char kListMounted[] = "mounted ";
// A size in readable units: "512 bytes", "64.0 MiB".
inline constexpr char kSizeBytes[] = " bytes";
inline constexpr const char* kSizeUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
inline constexpr char kSizeInUnits[] = "%.1f %s";

// The lines of a dry run (-plan).
inline constexpr char kPlanBlocks[] = "first block %#" PRIx64 ", block count %#" PRIx64;
inline constexpr char kPlanKind[] = "plan = %s\n";
inline constexpr char kPlanEntry[] =
    "partition entry %u = type %#x, first block %#x, block count %#x\n";
inline constexpr char kPlanFat[] =
    "FAT partition %u = %s, cluster size %u bytes, label %s, first block %#x, block count %#x\n";
inline constexpr char kPlanLdtBlock[] = "LDT block %#" PRIx64 ", ";
inline constexpr char kPlanConfigBlock[] = "config block %#" PRIx64 ", ";
inline constexpr char kPlanFirmwareCopy[] = "firmware copy %u = ";
inline constexpr char kPlanFirmware[] = "firmware ";
inline constexpr char kPlanExtraImage[] = "extra image = ";
inline constexpr char kPlanRewrites[] = "rewrites ";
inline constexpr char kPlanEquals[] = " = ";
// A file put into the first FAT partition: its number, path and size, then its blocks.
inline constexpr char kPlanPutFile[] = "file put %u = ";
inline constexpr char kPlanPutBytes[] = ", %" PRIu64 " bytes, ";
inline constexpr char kPlanNoClusters[] = "no clusters";
// The row of the card values a card would take: its number, then "name = value" for each
// column, separated by kListSeparator.
inline constexpr char kPlanCardValuesRow[] = "card values row %zu: ";

// The lines of -verify: one per planned region, then the verdict.
inline constexpr char kVerifySame[] =
    "%s, first block %#" PRIx64 ", block count %#" PRIx64 ": same\n";
inline constexpr char kVerifyDiffers[] =
    "%s, first block %#" PRIx64 ", block count %#" PRIx64 ": differs at block %#" PRIx64 "\n";
inline constexpr char kVerifyInUse[] =
    "%s, first block %#" PRIx64 ", block count %#" PRIx64 ": formatted as planned, in use since\n";
inline constexpr char kCardMatches[] = "card matches\n";
// A region's "result" in -verify's JSON report.
inline constexpr char kVerifyResultSame[] = "same";
inline constexpr char kVerifyResultDiffers[] = "differs";
inline constexpr char kVerifyResultInUse[] = "formatted as planned, in use since";
// A -verify record (-log): its "mode" and its "result".
inline constexpr char kLogModeVerify[] = "verify";
inline constexpr char kLogResultMatches[] = "matches";
inline constexpr char kLogResultDiffers[] = "differs";
inline constexpr char kLogResultFailed[] = "failed";
inline constexpr char kCardDiffers[] = "card differs: %zu of %zu regions\n";

}  // namespace tooltext
