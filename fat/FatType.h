#pragma once

#include <cstdint>

// The FAT variant of a volume, numbered as the calculator reports it.
enum class FatType : uint16_t { kFat12 = 0, kFat16 = 1, kFat32 = 2 };
