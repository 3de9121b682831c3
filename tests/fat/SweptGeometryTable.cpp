/*
 * Walks all triples once in the constructor, filing them by product, so that Lookup can answer any
 * total up to the limit from the two tables.
 */
#include "SweptGeometryTable.h"

SweptGeometryTable::SweptGeometryTable(uint32_t lastTotal)
    : lastTotal_(lastTotal), firstWithProduct_(lastTotal + 1), weighedByProduct_(lastTotal) {
  for (uint32_t c = 1; c <= geometry::kMaxCylinders; ++c) {
    for (uint32_t h = 1; h <= geometry::kMaxHeads; ++h) {
      for (uint32_t s = 1; s <= geometry::kMaxSectorsPerTrack; ++s) {
        const literal_geometry::Triple current{c, h, s};
        const uint32_t product = current.Product();
        if (product <= lastTotal_ && !firstWithProduct_[product]) {
          firstWithProduct_[product] = current;
        }
        const std::optional<literal_geometry::Triple> preceding =
            literal_geometry::Preceding(current);
        if (!preceding) {
          continue;
        }
        const uint32_t precedingProduct = preceding->Product();
        // A total weighs only triples whose product is below it, so products from lastTotal_ up
        // serve no lookup and would index past the table's end.
        if (precedingProduct >= lastTotal_) {
          continue;
        }
        std::vector<Weighed>& list = weighedByProduct_[precedingProduct];
        // Keeps follower products strictly rising: followers 12, 9, 20 leave 12 and 20.
        if (list.empty() || product > list.back().followerProduct) {
          list.push_back({*preceding, product});
        }
      }
    }
  }
}

std::optional<CardChsGeometry> SweptGeometryTable::Lookup(uint32_t total) const {
  if (total == 0 || total > lastTotal_) {
    return std::nullopt;
  }
  if (firstWithProduct_[total]) {
    return literal_geometry::ToGeometry(*firstWithProduct_[total]);
  }
  for (uint32_t product = total - 1; product > 0; --product) {
    const std::vector<Weighed>& list = weighedByProduct_[product];
    // The last entry has the largest follower product, so one comparison rules out the whole list.
    if (list.empty() || list.back().followerProduct <= total) {
      continue;
    }
    // With followers 12 and 20, total 15 passes over the first and takes the second.
    for (const Weighed& weighed : list) {
      if (weighed.followerProduct > total) {
        return literal_geometry::ToGeometry(weighed.triple);
      }
    }
  }
  return std::nullopt;
}
