#pragma once

#include "CardReport.h"

// The report as the program's lines.
class TextCardReport final : public CardReport {
 public:
  using CardReport::CardReport;
  void Drive(const CardFacts& drive) override;
  void Firmware(const CardFacts& drive) override;
  void Info(const CardFacts& drive) override;
  void Plan(const CardFacts& drive, const CardPlan& plan) override;
  void NoFirmwareRoom(const CardFacts& drive) override;
  void List(const std::vector<ListEntry>& cards) override;
  void Region(const RegionCheck& check) override;
  void Verdict(const CardFacts& drive, const CardPlan& plan, std::size_t differing,
               std::size_t regions) override;

 private:
  // The lines of a compressed input and of a block map (none for plain files without a map).
  void Inputs(const CardFacts& drive);
};
