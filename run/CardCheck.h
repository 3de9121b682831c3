#pragma once

#include <vector>

#include "CardPlan.h"
#include "RegionCheck.h"

class CKtBlockDevice;
class CKtCardPrep;

namespace card_check {

// Reads each region `plan` writes on `device` once, in the order of the plan, and compares it
// with what `engine` (which made the plan on this card) would write there. Regions whose bytes
// the engine does not give are left out.
std::vector<RegionCheck> Compare(CKtCardPrep& engine, CKtBlockDevice& device, const CardPlan& plan);

}  // namespace card_check
