#pragma once

// Fixed texts of the block devices.
namespace kt::text {

inline constexpr char kFailedCreateScsi[] = "failed to create scsi interface";
inline constexpr char kUnlockWarning[] = "Failed to unlock drive, closing anyway!\n";
inline constexpr char kDeviceNotOpen[] = "device is not open";
inline constexpr char kCardTooLarge[] = "card too large: 2^32 blocks or more are not supported";
inline constexpr char kTransferTooLarge[] = "transfer too large";
inline constexpr char kNoScsiCommands[] = "the device answers no SCSI commands";

}  // namespace kt::text
