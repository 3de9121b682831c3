/*
 * Prints each report as one JSON text built by the format functions. Only Region prints nothing of
 * its own accord: it stores the check for the Verdict that follows.
 */
#include "JsonCardReport.h"

#include "ListFormat.h"
#include "ReportFormat.h"

// Stays silent because a plain line beside the object would keep the output from being parsed as
// JSON.
void JsonCardReport::Drive(const CardFacts& /*drive*/) {}

void JsonCardReport::Firmware(const CardFacts& /*drive*/) {}

void JsonCardReport::Info(const CardFacts& drive) { PrintLine(report_format::InfoJson(drive)); }

void JsonCardReport::Plan(const CardFacts& drive, const CardPlan& plan) {
  PrintLine(report_format::PlanJson(drive, plan));
}

void JsonCardReport::NoFirmwareRoom(const CardFacts& drive) {
  PrintLine(report_format::NoRoomJson(drive));
}

void JsonCardReport::Region(const RegionCheck& check) { regions_.push_back(check); }

void JsonCardReport::Verdict(const CardFacts& drive, const CardPlan& plan, std::size_t differing,
                             std::size_t regions) {
  PrintLine(report_format::VerifyJson(drive, plan, regions_, differing, regions));
  // Emptied so that another verdict through this report would not repeat these regions.
  regions_.clear();
}

void JsonCardReport::List(const std::vector<ListEntry>& cards) {
  PrintLine(list_format::Json(cards));
}
