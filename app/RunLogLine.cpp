#include "RunLogLine.h"

#include <chrono>
#include <cstdio>

#include "JsonWriter.h"
#include "ToolTexts.h"

namespace {

void Input(JsonWriter& json, const char* key, const std::optional<InputRecord>& input) {
  json.Key(key);
  if (!input) {
    json.Null();
    return;
  }
  json.BeginObject().Key("path").String(input->path);
  json.Key("bytes").Number(input->bytes);
  json.Key("sha256").OptionalString(input->sha256);
  json.EndObject();
}

void Plan(JsonWriter& json, const std::optional<CardPlan>& plan) {
  json.Key("plan");
  if (!plan) {
    json.Null();
    return;
  }
  json.BeginObject().Key("kind").String(card_plan::KindName(plan->kind));
  json.Key("entries").BeginArray();
  for (const CardPlan::Entry& entry : plan->entries) {
    json.BeginObject().Key("slot").Number(entry.slot);
    json.Key("type").Number(entry.type);
    json.Key("first_block").Number(entry.start);
    json.Key("block_count").Number(entry.count);
    json.EndObject();
  }
  json.EndArray().EndObject();
}

// -verify's result ("matches", "differs", or "failed" when the comparing did not end) and the
// regions that differ.
void Verified(JsonWriter& json, const CardRecord& record) {
  const char* result = tooltext::kLogResultFailed;
  if (record.checks && !record.message) {
    result = record.done ? tooltext::kLogResultMatches : tooltext::kLogResultDiffers;
  }
  json.Key("result").String(result);
  json.Key("differing_regions").BeginArray();
  if (record.checks) {
    for (const RegionCheck& check : *record.checks) {
      if (check.firstDifference) {
        json.BeginObject().Key("name").String(check.name);
        json.Key("first_block").Number(check.start);
        json.Key("first_difference").Number(*check.firstDifference).EndObject();
      }
    }
  }
  json.EndArray();
}

}  // namespace

namespace run_log {

// Days since 1970-01-01 to a civil date (the proleptic Gregorian calendar).
std::string UtcTime(int64_t secondsSinceEpoch) {
  const int64_t days =
      (secondsSinceEpoch >= 0 ? secondsSinceEpoch : secondsSinceEpoch - 86399) / 86400;
  const int64_t secondOfDay = secondsSinceEpoch - days * 86400;
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t dayOfEra = z - era * 146097;
  const int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  const int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
  const int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
  const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  char text[128];
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lldZ",
                static_cast<long long>(year), static_cast<long long>(month),
                static_cast<long long>(day), static_cast<long long>(secondOfDay / 3600),
                static_cast<long long>(secondOfDay / 60 % 60),
                static_cast<long long>(secondOfDay % 60));
  return text;
}

std::string Line(const CardRecord& record, const std::optional<InputRecord>& firmware,
                 const std::optional<InputRecord>& extraImage, int64_t secondsSinceEpoch) {
  JsonWriter json;
  json.BeginObject().Key("time").String(UtcTime(secondsSinceEpoch));
  json.Key("version").String(tooltext::kVersion);
  if (record.verify) {
    json.Key("mode").String(tooltext::kLogModeVerify);
  }
  json.Key("device").String(record.device);
  json.Key("identity").BeginObject();
  json.Key("vendor").OptionalString(record.vendor);
  json.Key("product").OptionalString(record.product);
  json.Key("serial").OptionalString(record.serial);
  json.EndObject();
  json.Key("bytes").Number(record.bytes);
  json.Key("inputs").BeginObject();
  Input(json, "firmware", firmware);
  Input(json, "extra_image", extraImage);
  json.EndObject();
  if (!record.files.empty()) {
    json.Key("files").BeginArray();
    for (const PutFileRecord& file : record.files) {
      json.BeginObject().Key("path").String(file.path).Key("source").String(file.source);
      json.Key("bytes").Number(file.bytes).Key("sha256").String(file.sha256);
      json.EndObject();
    }
    json.EndArray();
  }
  Plan(json, record.plan);
  if (record.verify) {
    Verified(json, record);
    json.Key("message").OptionalString(record.message);
    json.Key("seconds").Fixed(record.seconds, 3);
    json.EndObject();
    return json.Text() + "\n";
  }
  json.Key("result").String(record.done ? "done" : "failed");
  json.Key("message").OptionalString(record.message);
  json.Key("seconds").Fixed(record.seconds, 3);
  json.Key("bytes_written").Number(record.bytesWritten);
  json.Key("bytes_read_back").Number(record.bytesReadBack);
  json.EndObject();
  return json.Text() + "\n";
}

void Append(LogFile& log, const CardRecord& record) {
  const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  log.Append(Line(record, record.firmware, record.extraImage, now));
}

}  // namespace run_log
