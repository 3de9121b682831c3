#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "CardPlan.h"

// What one card's run leaves for the record (-log): who the card is, what was planned and how
// the run ended.
struct CardRecord {
  std::string device;  // the name as given
  std::optional<std::string> vendor;
  std::optional<std::string> product;
  std::optional<std::string> serial;
  uint64_t bytes = 0;  // the card's size; 0 when it could not be opened
  std::optional<CardPlan> plan;
  bool done = false;
  std::optional<std::string> message;  // the line the run failed with
  double seconds = 0;
  uint64_t bytesWritten = 0;
  uint64_t bytesReadBack = 0;
};
