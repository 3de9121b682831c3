#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "CardFacts.h"
#include "CardPlan.h"
#include "ListEntry.h"
#include "RegionCheck.h"
#include "StdoutSink.h"

// Every line of a run goes through its report: the lines the program prints itself, and, as
// the output sink the card is given, every message of the libraries. Two kinds, chosen once
// when the options are known: the text of the program's lines, or (-json with -i, -plan or
// -verify)
// the report as one JSON object, where the lines that describe the card are left out and the
// object is printed instead.
class CardReport : public StdoutSink {
 public:
  // The text report, or the JSON one.
  static std::unique_ptr<CardReport> Make(bool json);
  // The report of card `card` of several, through the console they share.
  static std::unique_ptr<CardReport> Make(bool json, CardConsole& console, std::size_t card);

  using StdoutSink::StdoutSink;

  // A line made by formatting `format` (one of the program's fixed texts) with `values`.
  template <typename... Values>
  void Print(const char* format, Values... values) {
    const int length = std::snprintf(nullptr, 0, format, values...);
    if (length <= 0) {
      return;
    }
    std::string line(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(line.data(), line.size(), format, values...);
    line.pop_back();
    PrintLine(line);
  }

  // The drive lines, once the card is open.
  virtual void Drive(const CardFacts& drive) = 0;
  // The firmware file's lines, when one was named.
  virtual void Firmware(const CardFacts& drive) = 0;
  // The -i report.
  virtual void Info(const CardFacts& drive) = 0;
  // The -plan report.
  virtual void Plan(const CardFacts& drive, const CardPlan& plan) = 0;
  // An update the card has no room for: the run ends without failure, saying why.
  virtual void NoFirmwareRoom(const CardFacts& drive) = 0;
  // The -list report.
  virtual void List(const std::vector<ListEntry>& cards) = 0;

  // The line of a phase of the imaging engine.
  void Phase(int phase);
  // -verify: one region compared, and the verdict on the card compared with `plan`.
  virtual void Region(const RegionCheck& check) = 0;
  virtual void Verdict(const CardFacts& drive, const CardPlan& plan, std::size_t differing,
                       std::size_t regions) = 0;
  // The last line of a run that prepared the card.
  void Done();
  // The one line a failed run ends with; a progress line left unfinished is blanked first.
  void Failure(std::string_view what);
  void UnexpectedFailure();
};
