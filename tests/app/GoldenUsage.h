#pragma once

// The usage text as users know it, kept apart from the program's own copy so that a change
// to either shows. Tabs and trailing blanks are part of the text.
inline constexpr char kGoldenUsage[] = R"GOLDEN(Usage: %s [options]
Options:
  -h, -?, -help                 Show this help
  -v, -version                  Display the version
  -f, -file <path>              Input firmware file
  -d, -drive <char>             Drive letter (no colon, case does not matter)
  -a, -always-format            Always reformat entire drive
  -x, -extra <int>              Extra kilobytes in firmware region
  -e, -extra-image <path>       Extra (3rd) partition image file
  -n, -no-format                Do not format the FAT32 partition
  -i, -info                     Show info about the drive, do not format
  -JQ1                          Format drive for JQ1 ROM only
  -JQ2                          Format drive for JQ2+ ROM only
  -kestal                        Format driver for Kestal ROM only
  -loram                        Format driver for Loram ROM only
  -img, -bin                    Preformatted image is provided, dump it on the device starting at block 0
  -redundant_boot, -dual_boot, 
  -secondary_boot               Format the drive for secondary boot with primary and secondary image and config block
  -bcb, -BCB                    Format the drive for BCB boot
  -raw                          Write Image to physical location
  -offset						physical location offset, must be used with -raw
  -skip                         skip how many byte of firmware image, must be used with -raw
                                typical usage for linux uboot.bin is 
                                   cardprep -raw -offset 0x400 -skip 0x400 -f uboot.bin -d G
  -p, -extra-partition <size>	Create 2 FAT32 Partitions 
								the parameter is the size of the first Partition in MByte 
								the second partition will be the rest of the capacity of the uSD card

The -f and -d options are required. All other options are optional. By default,
the tool will not reformat the entire drive. If it cannot place the firmware
without reformatting, it will display a message. You can then run the tool
again using the -always-format option.


The -e option used created 3rd partition with extra image file such ext3 for linuxboot image create
By default, the drive will be formatted so that it can work on both JQ1 and
JQ2 (and above) devices. Using the -JQ1 or -JQ2 switch will cause the drive
to be formatted so that it works with only that ROM version.

Based on the -kestal option and the name of the nb0 file, the address to flash
the Kestal file on the card is determined automatically by cardprep

The -no-format option causes the tool to skip writing the FAT partition, but
still writes the corresponding partition entry in the MBR. This lets you use
the operating system's native formatter.
)GOLDEN";

// The block on files put into the first FAT partition, before the one on several cards.
inline constexpr char kGoldenUsageFiles[] = R"GOLDEN(
Files on the card:
  -put <source>[=<path>]        Put the file into the first FAT partition of a full layout as
                                it is formatted, at <path> (folders separated by /, made where
                                missing; by default the file's name in the root folder), named
                                as Windows names it; repeatable, one file each
)GOLDEN";

// The block on the values of each card, after the files.
inline constexpr char kGoldenUsageCardValues[] = R"GOLDEN(
Values of each card:
  -card-values <file>           Give each card the next row of the CSV file (a header of
                                column names, then one row per card) that no card took before;
                                the journal of the rows taken is kept beside it (<file>.used)
  -put-template <source>[=<path>]
                                Put the file as -put does, with every {name} replaced by the
                                card's value of that column, or by {card_index}, {card_serial},
                                {card_vendor}, {card_product} or {time}; {{ and }} are braces;
                                repeatable, one file each
  -card-values-journal <file>   Keep the journal of the rows taken in this file instead
)GOLDEN";

// The block on several cards that ends the usage.
inline constexpr char kGoldenUsageBatch[] = R"GOLDEN(
Several cards:
  -cards <card> ...             Prepare every card named up to the next option, all at the
                                same time, each as a run of its own would (with -size, every
                                card is an image file); inputs are read once for all. Lines are
                                prefixed with the card's name, and a summary line ends the run;
                                one card prints exactly what -d prints
  -log <file>                   Append one JSON line per card to the file when its run ends:
                                time, device, identity, inputs with their SHA-256, plan,
                                result, bytes written and read back; with -verify, the mode,
                                result (matches, differs, failed) and the regions that differ
)GOLDEN";

// The block on the unattended station, after the one on several cards.
inline constexpr char kGoldenUsageStation[] = R"GOLDEN(
Unattended station:
  -station <slot> ...           Watch every card slot named up to the next option (a device,
                                or a link such as /dev/disk/by-path/...; it may appear
                                later) and prepare each card put in, once, on its own, while
                                the other slots go on; a card is taken again only after it
                                was taken out. SIGINT or SIGTERM stops taking cards and waits
                                for those being written, a second one interrupts them; the
                                -cards summary line ends the run. -json: one JSON line per
                                event
  -count <n>                    Stop the station once n cards are done
)GOLDEN";
