#pragma once

#include "CardReport.h"

// The report of -i, -plan or -verify as one JSON object: the drive and firmware lines are left
// out, their numbers go into the object; -verify's regions are kept until its verdict.
class JsonCardReport final : public CardReport {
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
  std::vector<RegionCheck> regions_;
};
