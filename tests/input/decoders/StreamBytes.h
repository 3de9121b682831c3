#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "KtInputStream.h"

// Everything a stream gives, asked for `piece` bytes at a time.
std::vector<uint8_t> ReadAll(KtInputStream& stream, size_t piece);
