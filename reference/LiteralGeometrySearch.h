#pragma once

#include <cstdint>
#include <optional>

#include "CardChsGeometry.h"

// The geometry search written out step by step as the rule states it, with no shortcut:
// the reference the fast search is compared with. Header only, so that the benchmark can
// time it too.
namespace literal_geometry {

struct Triple {
  uint32_t c;
  uint32_t h;
  uint32_t s;

  uint32_t Product() const { return c * h * s; }
};

inline CardChsGeometry ToGeometry(const Triple& t) {
  return {static_cast<uint16_t>(t.c), static_cast<uint16_t>(t.h), static_cast<uint8_t>(t.s)};
}

// The triple visited before (c, h, s): (c, h, s - 1); if s - 1 is 0, (c, h - 1, 63); if h - 1
// is 0 as well, (c - 1, 256, 63). Nullopt before (1, 1, 1).
inline std::optional<Triple> Preceding(const Triple& t) {
  if (t.s > 1) {
    return Triple{t.c, t.h, t.s - 1};
  }
  if (t.h > 1) {
    return Triple{t.c, t.h - 1, geometry::kMaxSectorsPerTrack};
  }
  if (t.c > 1) {
    return Triple{t.c - 1, geometry::kMaxHeads, geometry::kMaxSectorsPerTrack};
  }
  return std::nullopt;
}

// Every triple in visiting order; a product equal to the total ends the search; a product
// above it weighs the preceding triple, which becomes the best when its product lies below
// the total and its difference is strictly smaller than the best difference.
inline std::optional<CardChsGeometry> Search(uint32_t total) {
  std::optional<Triple> best;
  uint32_t bestDifference = 0x7FFFFFFF;
  for (uint32_t c = 1; c <= geometry::kMaxCylinders; ++c) {
    for (uint32_t h = 1; h <= geometry::kMaxHeads; ++h) {
      for (uint32_t s = 1; s <= geometry::kMaxSectorsPerTrack; ++s) {
        const Triple current{c, h, s};
        const uint32_t product = current.Product();
        if (product < total) {
          continue;
        }
        if (product == total) {
          return ToGeometry(current);
        }
        const std::optional<Triple> preceding = Preceding(current);
        if (!preceding) {
          return std::nullopt;
        }
        const uint32_t precedingProduct = preceding->Product();
        if (precedingProduct < total && total - precedingProduct < bestDifference) {
          best = preceding;
          bestDifference = total - precedingProduct;
        }
      }
    }
  }
  if (!best) {
    return std::nullopt;
  }
  return ToGeometry(*best);
}

}  // namespace literal_geometry
