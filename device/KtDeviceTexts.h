#pragma once

// Fixed texts of the SCSI block device.
namespace kt::text {

inline constexpr char kInvalidReferenceType[] = "invalid device reference type";
inline constexpr char kFailedCreateScsi[] = "failed to create scsi interface";
inline constexpr char kUnlockWarning[] = "Failed to unlock drive, closing anyway!\n";
inline constexpr char kDeviceNotOpen[] = "device is not open";
inline constexpr char kCardTooLarge[] = "card too large: 2^32 blocks or more are not supported";
inline constexpr char kTransferTooLarge[] = "transfer too large";

}  // namespace kt::text
