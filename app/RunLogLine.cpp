#include "RunLogLine.h"

#include "JsonWriter.h"
#include "ReportFormat.h"
#include "ToolTexts.h"
#include "UtcTime.h"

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
    // The slot goes in as stored, while the reports in RunReports.cpp show slot + 1: entry 1 there
    // is slot 0 here.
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

std::string UtcTime(int64_t secondsSinceEpoch) { return utc_time::Text(secondsSinceEpoch); }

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
  if (record.cardValues) {
    json.Key("card_values");
    report_format::WriteCardValues(json, *record.cardValues);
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
  log.Append(Line(record, record.firmware, record.extraImage, utc_time::NowSeconds()));
}

}  // namespace run_log
