#pragma once

#include "CardPlan.h"
#include "PlanContext.h"

// Turns the context of a run into its plan: where each write of the run goes, in the order the
// engine makes them. Pure arithmetic; nothing is checked here (card_plan::Check does that).
//
// Single-copy layouts of the default targets: the LDT block at block 1 (not for JQ2), the
// config block at the firmware partition's first block and the three reserved blocks behind
// it, the firmware behind them. Redundant layouts: the redundant-boot config block at the
// partition's first block (at the card's last block with BCB), the first copy behind it (at
// the partition's first block with BCB) and the second copy right behind the first, the
// copies as long as the file after the skip. A Windows CE file name or a raw offset moves the
// firmware, not its records.
namespace card_plan {

CardPlan Build(const PlanContext& context);

}  // namespace card_plan
