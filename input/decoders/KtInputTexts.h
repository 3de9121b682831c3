#pragma once

#include <cstdint>
#include <string>

#include "KtInputFormat.h"

// The lines about an input's contents, after its name ("rootfs.ext4.xz: xz data is corrupt").
namespace input_text {

// "xz data is corrupt": a check (CRC, size, check field) failed, or the bytes are no such data.
std::string Corrupt(KtInputFormat format);
// "xz data is truncated": the stored bytes end before the data does.
std::string Truncated(KtInputFormat format);
// "zstd data needs more memory than the 512 MiB allowed": a dictionary or window that large.
std::string NeedsMoreMemory(KtInputFormat format);

// "xz data unpacks to 1099511627776 bytes, more than a firmware file can be (under 2 GiB)": the
// size its headers claim, or that decoding found.
std::string TooLargeForFirmware(KtInputFormat format, uint64_t bytes);

inline constexpr char kXzIndexNeedsMoreMemory[] =
    "xz index needs more memory than the 512 MiB allowed";
inline constexpr char kXzOptionsUnsupported[] = "xz data uses options this build cannot decode";
inline constexpr char kNotFileOrBlockDevice[] = "not a regular file or a block device";

}  // namespace input_text
