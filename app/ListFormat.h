#pragma once

#include <string>
#include <vector>

#include "ListedCard.h"

// The -list report: one line per disk, or (-json) one object {"devices": [...]}.
namespace disk_listing {

// The lines, each ending in a newline; one line saying so when there are no disks.
std::string Lines(const std::vector<ListedCard>& cards);

// The JSON object, with a newline.
std::string Json(const std::vector<ListedCard>& cards);

// A size in readable units: "512 bytes", "64.0 MiB", "14.8 GiB".
std::string ReadableSize(uint64_t bytes);

}  // namespace disk_listing
