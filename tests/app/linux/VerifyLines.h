#pragma once

// What -verify prints of each region, read back for the tests that judge it: one line per
// region, "<name>, first block <hex>, block count <hex>: <result>", each prefixed with the
// card's name and ": " when several cards were verified at once.

#include <cstdint>
#include <string>
#include <vector>

namespace verify_lines {

struct Region {
  std::string name;
  uint64_t start = 0;
  uint64_t count = 0;
  std::string result;  // "same", "differs at block 0x..", "formatted as planned, in use since"
};

// The region lines of the output, in their order; with a prefix, only the lines of that card.
std::vector<Region> Regions(const std::string& output, const std::string& prefix = "");

// The region of that name; a region with an empty name when there is none.
Region Find(const std::vector<Region>& regions, const std::string& name);

// The result -verify gives a region whose first differing block is `block`.
std::string DiffersAt(uint64_t block);

}  // namespace verify_lines
