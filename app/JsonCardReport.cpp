#include "JsonCardReport.h"

#include "ListFormat.h"
#include "ReportFormat.h"

void JsonCardReport::Drive(const CardFacts& /*drive*/) {}

void JsonCardReport::Firmware(const CardFacts& /*drive*/) {}

void JsonCardReport::Info(const CardFacts& drive) { PrintLine(report_format::InfoJson(drive)); }

void JsonCardReport::Plan(const CardFacts& drive, const CardPlan& plan) {
  PrintLine(report_format::PlanJson(drive, plan));
}

void JsonCardReport::NoFirmwareRoom(const CardFacts& drive) {
  PrintLine(report_format::NoRoomJson(drive));
}

void JsonCardReport::List(const std::vector<ListEntry>& cards) {
  PrintLine(list_format::Json(cards));
}
