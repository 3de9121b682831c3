#include "GeometrySearch.h"

#include <algorithm>
#include <cstdint>

// How the walk of the rule (see the header) reduces to a few thousand steps.
//
// Exact fit. The walk stops at the first triple whose product is the total T: the smallest c
// that divides T and admits a fit, and within it the smallest h. Only divisors c of T with
// c * 256 * 63 >= T can fit, and for n = T / c only the h with h * 63 >= n and h <= n.
//
// No exact fit. The walk then runs to its end, and a triple u is weighed exactly when its
// successor v in visiting order has a product above T while u's own product lies below T.
// - v = (c, h, s + 1), u = (c, h, s): weighed when c*h*s < T < c*h*(s + 1), that is for
//   s = T div (c*h), provided 1 <= s <= 62. Every pair (c, h) with T/63 < c*h <= T gives one
//   such candidate, of product c*h * (T div (c*h)) and shortfall T mod (c*h).
// - v = (c, h + 1, 1) after u = (c, h, 63), or v = (c + 1, 1, 1) after u = (c, 256, 63):
//   v's product c*(h + 1), or c + 1, never exceeds u's product c*h*63, or c*256*63, so v can
//   pass T only when u does as well, and u is never weighed. The row ends play no part.
// The weighed triples come in visiting order, and a candidate replaces the best only with a
// strictly smaller shortfall, so the result is the candidate with the smallest T mod (c*h),
// the first in the order (c, then h) on a tie.
//
// Both in one pass over c upward: a c that divides T is tried for an exact fit first (the
// first one found ends the search); then its rows are weighed, h upward, keeping the best so
// far and replacing it only on a strictly smaller shortfall (the first one stays on a tie). With
// T = c*n + rest (n = T div c, rest = T mod c) the shortfall is T mod (c*h) = c*(n mod h) +
// rest, at least rest, and at least c when rest is 0 (n mod h = 0 then would be an exact fit).
// A whole c is skipped when that bound cannot beat the best; inside a c, n div h and n mod h
// follow h without a division. The shortfall soon becomes small, so most c are skipped
// after one remainder.

namespace geometry {
namespace {

constexpr uint32_t kHeadsTimesSectors = kMaxHeads * kMaxSectorsPerTrack;
// The largest sectors-per-track count a crossing can leave below the total: the row's 63rd
// sector is never weighed.
constexpr uint32_t kMaxWeighedSectors = kMaxSectorsPerTrack - 1;

uint32_t CeilDiv(uint32_t value, uint32_t divisor) {
  return value / divisor + (value % divisor != 0 ? 1 : 0);
}

CardChsGeometry MakeGeometry(uint32_t cylinders, uint32_t heads, uint32_t sectorsPerTrack) {
  return {static_cast<uint16_t>(cylinders), static_cast<uint16_t>(heads),
          static_cast<uint8_t>(sectorsPerTrack)};
}

// The exact fit with c cylinders and the fewest heads, where c divides the total and
// perCylinder = total / c.
std::optional<CardChsGeometry> ExactFit(uint32_t c, uint32_t perCylinder) {
  const uint32_t lastHeads = std::min(kMaxHeads, perCylinder);
  for (uint32_t h = std::max(1u, CeilDiv(perCylinder, kMaxSectorsPerTrack)); h <= lastHeads; ++h) {
    if (perCylinder % h == 0) {
      return MakeGeometry(c, h, perCylinder / h);
    }
  }
  return std::nullopt;
}

// The weighed triples of the walk without an exact fit, taken row by row in visiting order.
class ClosestBelow {
 public:
  explicit ClosestBelow(uint32_t total) : minProduct_(total / (kMaxWeighedSectors + 1) + 1) {}

  // The first c whose rows hold a product above total / 63.
  uint32_t FirstCylinders() const { return CeilDiv(minProduct_, kMaxHeads); }

  // Weighs the rows (c, h) for every h, with total = c * perCylinder + rest.
  void Weigh(uint32_t c, uint32_t perCylinder, uint32_t rest) {
    if ((rest != 0 ? rest : c) >= bestShortfall_) {
      return;
    }
    const uint32_t firstHeads = std::max(1u, CeilDiv(minProduct_, c));
    const uint32_t lastHeads = std::min(kMaxHeads, perCylinder);
    if (firstHeads > lastHeads) {
      return;
    }
    // perCylinder = sectors * h + remainder, kept up to date as h grows; sectors is also
    // total div (c*h), the crossing's sectors per track.
    uint32_t sectors = perCylinder / firstHeads;
    int64_t remainder = perCylinder - static_cast<int64_t>(sectors) * firstHeads;
    for (uint32_t h = firstHeads;;) {
      const uint64_t shortfall = static_cast<uint64_t>(c) * static_cast<uint64_t>(remainder) + rest;
      if (shortfall < bestShortfall_) {
        bestShortfall_ = static_cast<uint32_t>(shortfall);
        best_ = MakeGeometry(c, h, sectors);
      }
      if (h == lastHeads) {
        break;
      }
      ++h;
      remainder -= sectors;
      while (remainder < 0) {
        --sectors;
        remainder += h;
      }
    }
  }

  const std::optional<CardChsGeometry>& Best() const { return best_; }

 private:
  // c*h must exceed total / 63 so that the crossing leaves at most 62 sectors per track.
  uint32_t minProduct_;
  std::optional<CardChsGeometry> best_;
  uint32_t bestShortfall_ = UINT32_MAX;
};

}  // namespace

std::optional<CardChsGeometry> SearchGeometry(uint32_t totalSectors) {
  if (totalSectors == 0 || totalSectors >= kLargeDiskSectors) {
    return std::nullopt;
  }
  // One pass over c serves both: the first c with an exact fit ends the search (every exact
  // fit comes before the end of the walk); the rows of each c are weighed on the way in case
  // there is none.
  ClosestBelow closest(totalSectors);
  const uint32_t firstCylinders =
      std::min(CeilDiv(totalSectors, kHeadsTimesSectors), closest.FirstCylinders());
  const uint32_t lastCylinders = std::min(kMaxCylinders, totalSectors);
  for (uint32_t c = std::max(1u, firstCylinders); c <= lastCylinders; ++c) {
    const uint32_t perCylinder = totalSectors / c;
    const uint32_t rest = totalSectors % c;
    if (rest == 0) {
      if (auto exact = ExactFit(c, perCylinder)) {
        return exact;
      }
    }
    closest.Weigh(c, perCylinder, rest);
  }
  return closest.Best();
}

}  // namespace geometry
