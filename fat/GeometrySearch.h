#pragma once

#include <cstdint>
#include <optional>

#include "CardChsGeometry.h"

namespace geometry {

// The geometry searched for a disk of 1 to kLargeDiskSectors - 1 sectors.
//
// The rule: visit the triples (cylinders c, heads h, sectors s) with c in 1..1024, h in
// 1..256, s in 1..63, in that nesting (s fastest). The first triple whose product equals the
// total is the geometry. Otherwise, whenever a triple's product passes the total, the triple
// visited just before it is weighed: when its product lies below the total and leaves a
// strictly smaller shortfall than the best so far, it becomes the best. The best after the
// whole walk is the geometry.
//
// The search finds that triple without walking all 16.5 million of them. Gives nullopt for
// a total of 0 (there is nothing to weigh) and for totals of kLargeDiskSectors or more,
// which are not searched.
std::optional<CardChsGeometry> SearchGeometry(uint32_t totalSectors);

}  // namespace geometry
