#pragma once

#include <cstdint>

// The most memory a decoder may ask for: an xz index or dictionary, a zstd window. Data made
// with the tools' usual settings needs far less (xz -9: 64 MiB, zstd --ultra -22: 128 MiB); the
// bound keeps a hostile header from taking the machine's memory. The lines that refuse more name
// the same figure (KtInputTexts.h).
inline constexpr uint64_t kDecoderMemoryLimit = uint64_t{512} << 20;
inline constexpr int kZstdWindowLogLimit = 29;  // 2^29 bytes = kDecoderMemoryLimit
