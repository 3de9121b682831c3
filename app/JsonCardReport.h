#pragma once

#include "RunReport.h"

// The report of -i or -plan as one JSON object: the drive and firmware lines are left out,
// their numbers go into the object.
class JsonReport final : public RunReport {
 public:
  using RunReport::RunReport;
  void Drive(const DriveReport& drive) override;
  void Firmware(const DriveReport& drive) override;
  void Info(const DriveReport& drive) override;
  void Plan(const DriveReport& drive, const CardPlan& plan) override;
  void NoFirmwareRoom(const DriveReport& drive) override;
  void List(const std::vector<ListedCard>& cards) override;
};
