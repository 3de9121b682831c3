#pragma once

#include <string>
#include <vector>

#include "ListEntry.h"

// The -list report: one line per disk, or (-json) one object {"devices": [...]}.
namespace list_format {

// The lines, each ending in a newline; one line saying so when there are no disks.
std::string Lines(const std::vector<ListEntry>& cards);

// The JSON object, with a newline.
std::string Json(const std::vector<ListEntry>& cards);

// A size in readable units: "512 bytes", "64.0 MiB", "14.8 GiB".
std::string ReadableSize(uint64_t bytes);

}  // namespace list_format
