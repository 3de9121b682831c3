#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "CardRecord.h"
#include "LogFile.h"

// The record -log appends for one card: one JSON object on one line, with "time" (UTC, ISO
// 8601), "version", "device", "identity" (vendor, product, serial; null where unknown),
// "bytes", "inputs" (firmware and extra_image, each null or its path, bytes uncompressed and
// sha256), with -put "files", with -card-values "card_values" (the row and its values), "plan"
// (null, or its kind and entries: slot, type, first block and count), "result" ("done" or
// "failed"), "message", "seconds", "bytes_written" and "bytes_read_back". A -verify record has
// "mode": "verify" after "version" and, after "plan", "result" ("matches", "differs" or
// "failed") and "differing_regions" (name, first block and first difference of each region
// that differs), then "message" and "seconds"; it writes nothing, so it has no bytes written
// or read back.
namespace run_log {

// `secondsSinceEpoch`: the time the card's run ended.
std::string Line(const CardRecord& record, const std::optional<InputRecord>& firmware,
                 const std::optional<InputRecord>& extraImage, int64_t secondsSinceEpoch);

// Appends the record of a card's run that ended now, with the inputs it holds. Raises what the
// log file raised.
void Append(LogFile& log, const CardRecord& record);

// "2026-12-15T21:40:07Z".
std::string UtcTime(int64_t secondsSinceEpoch);

}  // namespace run_log
