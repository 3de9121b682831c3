#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Bytes that differ from one position to the next, from one 4 KiB page to the next and from one
// seed to the next, so that a block or page written to the wrong place is told from the right one.
std::vector<uint8_t> BytePattern(size_t bytes, uint32_t seed);
