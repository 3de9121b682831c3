#pragma once

#include "CardReport.h"

// The report of -i or -plan as one JSON object: the drive and firmware lines are left out,
// their numbers go into the object.
class JsonCardReport final : public CardReport {
 public:
  using CardReport::CardReport;
  void Drive(const CardFacts& drive) override;
  void Firmware(const CardFacts& drive) override;
  void Info(const CardFacts& drive) override;
  void Plan(const CardFacts& drive, const CardPlan& plan) override;
  void NoFirmwareRoom(const CardFacts& drive) override;
  void List(const std::vector<ListEntry>& cards) override;
};
