#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "CardFacts.h"
#include "CardPlan.h"
#include "CardValuesRecord.h"
#include "JsonWriter.h"
#include "RegionCheck.h"

// The reports that write nothing: the dry run's lines, and the JSON objects of -i, -plan and
// -verify.
namespace report_format {

// One line per partition entry, FAT partition, firmware copy and the extra image, the block
// numbers in the -i report's hexadecimal style; for an in-place update one line per write.
std::string PlanLines(const CardPlan& plan);

// The -i report as one JSON object, with a newline.
std::string InfoJson(const CardFacts& drive);

// The card and its plan as one JSON object, with a newline.
std::string PlanJson(const CardFacts& drive, const CardPlan& plan);

// -verify's report as one JSON object, with a newline: the card as -i gives it, "plan" (the kind
// of run the card was compared with), "regions" (each region compared: name, first block and
// count, "result" and "first_difference", the block or null) and "verdict" (matches, differing,
// regions).
std::string VerifyJson(const CardFacts& drive, const CardPlan& plan,
                       const std::vector<RegionCheck>& checks, std::size_t differing,
                       std::size_t regions);

// A dry run on a card whose firmware partition has no room and which the run would leave alone
// (the text run prints its advice instead): the card and "plan": null, "no_firmware_room": true.
std::string NoRoomJson(const CardFacts& drive);

// The row of the card values a card takes (-plan) or took (-log): "card values row 3: serial =
// 1003, mac = 00:11:22:33:44:03", with a newline.
std::string CardValuesLine(const CardValuesRecord& row);
// The same as the value of a JSON key: {"row": 3, "values": {"serial": "1003", ...}}.
void WriteCardValues(JsonWriter& json, const CardValuesRecord& row);

}  // namespace report_format
