#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "CardChsGeometry.h"
#include "LiteralGeometrySearch.h"

// The literal geometry search answered for every total from 1 to a limit at once.
//
// Running the literal walk (16.5 million triples) for each of hundreds of thousands of totals
// is out of reach, so one walk over the triples, in the same order and with the same
// preceding-triple rule, records what each total's walk would see:
// - for every product p up to the limit, the first triple with product p: the exact fit of
//   the total p, where that total's walk would stop;
// - for every triple u it passes, the product of the triple that follows u (u is weighed by a
//   total T exactly when u's product is below T and the follower's is above it).
// Without an exact fit a total's walk runs to the end, and the best it keeps is the weighed
// triple with the largest product below T (smallest difference), the first such in visiting
// order because only a strictly smaller difference replaces the best. So the answer for T is
// found by trying products p = T - 1, T - 2, ... and taking the first triple of product p
// whose follower's product exceeds T. Of the triples with product p only those whose
// follower's product beats that of every earlier one are kept: a later triple with a smaller
// or equal follower product can never be the first one to exceed T.
//
// This shares the walk between totals but decides each total by the literal rule alone; it
// takes none of the shortcuts of the production search (the one crossing per row, the row
// ends that never count).
class SweptGeometryTable {
 public:
  explicit SweptGeometryTable(uint32_t lastTotal);

  // The literal search's result for a total from 1 to lastTotal.
  std::optional<CardChsGeometry> Lookup(uint32_t total) const;

 private:
  struct Weighed {
    literal_geometry::Triple triple;
    uint32_t followerProduct;
  };

  uint32_t lastTotal_;
  std::vector<std::optional<literal_geometry::Triple>> firstWithProduct_;
  std::vector<std::vector<Weighed>> weighedByProduct_;
};
