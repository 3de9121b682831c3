#pragma once

#include <cstdint>

// Library error codes: 0 is success, -1 to -59 are failures with a fixed message each.
// The message of code c is row -c of the table.
namespace kt {

constexpr int32_t kSuccess = 0;
constexpr int32_t kNoMemory = -1;
constexpr int32_t kInvalidPos = -2;
constexpr int32_t kInvalidRequest = -3;
constexpr int32_t kPutDataTooLarge = -10;
constexpr int32_t kFailedOpenFile = -11;
constexpr int32_t kFailedReadFile = -12;
constexpr int32_t kFailedLocateScsiDevice = -22;
constexpr int32_t kFailedSendScsiCommand = -23;
constexpr int32_t kInvalidDeviceHandle = -24;
constexpr int32_t kFailedIoControl = -25;
constexpr int32_t kFailedLock = -31;
constexpr int32_t kFailedUnlock = -32;
constexpr int32_t kBadChsSolution = -33;
constexpr int32_t kFailedReadSector = -36;
constexpr int32_t kFailedWriteSector = -37;
constexpr int32_t kInvalidFileSystemRequest = -39;
constexpr int32_t kFailedDismount = -40;

constexpr int32_t kLowestCode = -59;

// The fixed message of a library error code, or nullptr for a code outside 0 to -59.
const char* ErrorMessage(int32_t code);

}  // namespace kt
