#pragma once

#include "RunReport.h"

// The report as the program's lines.
class TextReport final : public RunReport {
 public:
  using RunReport::RunReport;
  void Drive(const DriveReport& drive) override;
  void Firmware(const DriveReport& drive) override;
  void Info(const DriveReport& drive) override;
  void Plan(const DriveReport& drive, const CardPlan& plan) override;
  void NoFirmwareRoom(const DriveReport& drive) override;
  void List(const std::vector<ListedCard>& cards) override;

 private:
  // The lines of a compressed input and of a block map (none for plain files without a map).
  void Inputs(const DriveReport& drive);
};
