#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// How an input file is stored: as it is, or compressed. Told by the file's first bytes (its
// magic), never by its name.
enum class KtInputFormat { kPlain, kGzip, kXz, kZstd, kBzip2 };

namespace input_format {

// The format the first `size` bytes of a file start with; kPlain for anything else.
KtInputFormat Detect(const uint8_t* head, size_t size);

// "plain", "gzip", "xz", "zstd" or "bzip2".
const char* Name(KtInputFormat format);

// The file name without the suffix its format is usually given (".gz", ".xz", ".zst", ".bz2",
// and ".tgz"-like forms are not taken apart); the name as it is for a plain file or another
// suffix.
std::string StripSuffix(const std::string& name, KtInputFormat format);

}  // namespace input_format
