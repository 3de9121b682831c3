#include "JsonReport.h"

#include "DiskListing.h"
#include "RunReports.h"

void JsonReport::Drive(const DriveReport& /*drive*/) {}

void JsonReport::Firmware(const DriveReport& /*drive*/) {}

void JsonReport::Info(const DriveReport& drive) { PrintLine(run_report::InfoJson(drive)); }

void JsonReport::Plan(const DriveReport& drive, const CardPlan& plan) {
  PrintLine(run_report::PlanJson(drive, plan));
}

void JsonReport::NoFirmwareRoom(const DriveReport& drive) {
  PrintLine(run_report::NoRoomJson(drive));
}

void JsonReport::List(const std::vector<ListedCard>& cards) {
  PrintLine(disk_listing::Json(cards));
}
