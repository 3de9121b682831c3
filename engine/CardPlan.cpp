/*
 * Answers questions about a finished plan and refuses one whose writes leave the card or collide.
 * Check works on the list of writes alone, in the order they were planned, so a write missing from
 * that list goes unchecked. Its messages take the position of each write from Describe.
 */
#include "CardPlan.h"

#include <cinttypes>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "EngineMessages.h"

namespace card_plan {

namespace {

// Gives the last block inclusively: start 0x100 with count 4 reads "0x100 to 0x103". Two full
// 64-bit numbers and the text around them stay well within the 96 characters.
std::string Describe(const CardPlan::Write& write) {
  char blocks[96];
  if (write.blocks.count == 1) {
    std::snprintf(blocks, sizeof blocks, engine_text::kWriteBlock, write.blocks.start);
  } else {
    std::snprintf(blocks, sizeof blocks, engine_text::kWriteBlocks, write.blocks.start,
                  write.blocks.End() - 1);
  }
  return write.what + blocks;
}

}  // namespace

const char* KindName(CardPlan::Kind kind) {
  switch (kind) {
    case CardPlan::Kind::DirectWrite:
      return engine_text::kKindDirectWrite;
    case CardPlan::Kind::Update:
      return engine_text::kKindUpdate;
    case CardPlan::Kind::FullLayout:
      break;
  }
  return engine_text::kKindFullLayout;
}

const char* FatName(FatType type) {
  switch (type) {
    case FatType::kFat12:
      return engine_text::kFat12;
    case FatType::kFat16:
      return engine_text::kFat16;
    case FatType::kFat32:
      break;
  }
  return engine_text::kFat32;
}

uint32_t FirstCopy(const CardPlan& plan) {
  return plan.copies.empty() ? 0 : static_cast<uint32_t>(plan.copies.front().firmware.start);
}

// The pointer leads into plan.writes and is valid only while that vector is unchanged.
const CardPlan::Write* FindWrite(const CardPlan& plan, CardPlan::Part part) {
  for (const CardPlan::Write& write : plan.writes) {
    if (write.part == part) {
      return &write;
    }
  }
  return nullptr;
}

void Check(const CardPlan& plan) {
  for (const CardPlan::Write& write : plan.writes) {
    // End is one past the last block, so a write may end exactly at blockCount.
    if (write.blocks.End() > plan.blockCount) {
      if (write.part == CardPlan::Part::Firmware) {
        throw std::runtime_error(engine_text::kFirmwareBeyondCard);
      }
      throw std::runtime_error(std::string(engine_text::kPlannedWriteBeyondCard) + Describe(write));
    }
  }
  for (auto first = plan.writes.begin(); first != plan.writes.end(); ++first) {
    for (auto second = first + 1; second != plan.writes.end(); ++second) {
      // Empty writes are left out, since the comparison alone would report them: a write of 0
      // blocks at 10 seems to meet blocks 8 to 11. Neighbours such as 8 to 11 and 12 to 13 do not
      // collide.
      const bool empty = first->blocks.count == 0 || second->blocks.count == 0;
      if (!empty && first->blocks.start < second->blocks.End() &&
          second->blocks.start < first->blocks.End()) {
        throw std::runtime_error(std::string(engine_text::kPlannedWritesCollide) +
                                 Describe(*first) + engine_text::kWritesAnd + Describe(*second));
      }
    }
  }
}

}  // namespace card_plan
