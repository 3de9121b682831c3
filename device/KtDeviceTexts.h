#pragma once

#include <string>

#include "KtDiskTraits.h"
#include "KtDiskUse.h"

// Fixed texts of the block devices.
namespace kt::text {

inline constexpr char kFailedCreateScsi[] = "failed to create scsi interface";
inline constexpr char kUnlockWarning[] = "Failed to unlock drive, closing anyway!\n";
inline constexpr char kDeviceNotOpen[] = "device is not open";
inline constexpr char kCardTooLarge[] = "card too large: 2^32 blocks or more are not supported";
inline constexpr char kTransferTooLarge[] = "transfer too large";
inline constexpr char kNoScsiCommands[] = "the device answers no SCSI commands";
inline constexpr char kInterruptedBeforeWriting[] =
    "interrupted before the first write: nothing was written to the card";
inline constexpr char kInterruptedWhileWriting[] =
    "interrupted while writing: the card is incomplete and must be prepared again";
// Behind the line of an input found corrupt while it was being written.
inline constexpr char kCardIncomplete[] = "the card is incomplete and must be prepared again";
// A block device's misuse by the code above it, not the user's.
inline constexpr char kInvalidDeviceReference[] = "invalid device reference";
inline constexpr char kInvalidBlockSize[] = "invalid block size 0";
inline constexpr char kDataTooSmall[] = "data is too small";
inline constexpr char kReadBeyondCard[] = "read beyond the card";
inline constexpr char kBlankCardWritten[] = "a card that does not exist yet is written";
inline constexpr char kCounterfeitCapacity[] =
    "the card holds fewer blocks than it reports (a counterfeit capacity): nothing was written";

// The line that refuses a device the running system lives on, naming its use of it:
// "/dev/sda holds the running system's /boot (/dev/sda1): it is not a card" or
// "/dev/sda holds the running system's swap area /dev/sda2: it is not a card".
std::string SystemDiskRefused(const std::string& device, const KtDiskUse& use);

// The line that refuses a fixed disk for a run that writes, naming the option that lifts it:
// "/dev/sdb is a fixed disk (ata), not a card: give -allow-fixed to prepare it all the same".
std::string FixedDiskRefused(const std::string& device, const KtDiskTraits& traits);

}  // namespace kt::text
