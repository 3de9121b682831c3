/*
 * Maps library error codes to fixed message texts by using the negated code as a row index. The
 * link between a code and its text is the row's place alone, so inserting, removing or swapping
 * rows would give the codes after that point the wrong message. New messages belong at the end,
 * together with a larger array size and a lower kLowestCode.
 */
#include "KtErrorCodes.h"

#include <array>
#include <cstddef>

namespace kt {
namespace {

// Row i holds the message of code -i. The spelling is the library's own and is kept as it is.
constexpr std::array<const char*, 60> kMessages = {
    "Success",
    "No Memory",
    "Invalid pos in array",
    "Invalid request",
    "Invalid Driver Type",
    "Funciton not supported",
    "Data incomplete",
    "Array uninitialized",
    "Invalid media info request",
    "Invalid driver info request",
    "Put data size exceeds array size",
    "Failed to open file",
    "Failed to read file data",
    "Failed to write file data",
    "Failed to find device in recover mode",
    "Failed to create event object",
    "Device Time out",
    "Failed to open register key",
    "Failed to find driver letter in registery",
    "Failed to load WNASPI32",
    "Failed to get function ptr in WNASPI32 DLL",
    "State of WNASPI32 not initialized",
    "Failed to locate scsi device",
    "Failed to send scsi command",
    "Invalid device handle",
    "Failed device io control",
    "Device state uninitalized",
    "Unsupported operating system",
    "Kterr failed to load string",
    "Null drive object",
    "Failed to find drive number",
    "Failed to lock the drive",
    "Failed to unlock the drive",
    "Bad chs solution",
    "Unable to calculate chs",
    "Unable to pack chs",
    "Failed to read sector",
    "Failed to write sector",
    "Unknown error",
    "Invalid file system request",
    "Failed to dismount the drive",
    "Failed to load icon",
    "Missing cmdline parameter filename",
    "Media state uninitialized",
    "Failed to load setupapi lib",
    "Missing api in setupapi lib",
    "Failed to load cfgmgr32 lib",
    "Missing api in cfgmgr32 lib",
    "Failed to get device info set",
    "Failed get device registry property",
    "Error in cfgmgr32 api",
    "Failed to create mutex object",
    "Failed to bring the running application to foreground",
    "Failed to locate scsi device on start",
    "Failed to locate scsi device on show versions",
    "Failed to get drive map",
    "Invalid disk info",
    "Failed read back verify test",
    "No administrator",
    "Failed to delete settings dot dat file",
};

}  // namespace

// Returns a pointer to a string literal, so the caller must not free it and it stays valid for the
// whole run. Callers must be ready for nullptr, which is the answer for an unknown code.
const char* ErrorMessage(int32_t code) {
  // Both bounds are tested before the code is negated. This keeps the index within 0 to 59, and
  // also keeps the lowest int32_t value, whose negation would overflow, from reaching the line
  // below.
  if (code > 0 || code < kLowestCode) {
    return nullptr;
  }
  // Code -3 reads row 3, "Invalid request", and code -59 reads the last of the 60 rows.
  return kMessages[static_cast<std::size_t>(-code)];
}

}  // namespace kt
