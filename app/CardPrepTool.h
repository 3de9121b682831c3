#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "CardFacts.h"
#include "CardPrepOptions.h"
#include "CardReport.h"
#include "KtCardOpener.h"

// The front end: reads the options of one run, answers help and version requests, checks the
// options and hands the run to the run layer (CardBatch), printing what it is told
// (PrintingObserver) and turning every failure into one printed line and exit status 1. Every
// line goes through the run's report.
class CardPrepTool {
 public:
  CardPrepTool(int argc, char** argv);

  // The whole run inside the guard; the result is the process exit status.
  int Run();

  // What the command line says: the options value it sets, and whether the run goes on.
  struct ParsedArguments {
    CardPrepOptions options;
    // 0: the run goes on; 1: the run stops after the usage, the version or an invalid-argument
    // line (what the elements before it set stays in `options`).
    int result = 0;
  };
  // Reads `arguments`. Raises std::runtime_error for a missing or empty argument and misplaced
  // options.
  ParsedArguments ReadArguments() const;
  // ReadArguments, its options value kept in `options`; returns its result.
  int ParseArguments();
  void PrintUsage() const;
  void PrintVersion() const;
  // Raises std::runtime_error when the options read cannot make a run.
  void Validate();
  // The cards' names: -d's path or drive letter, or each of -cards.
  std::vector<KtCardName> CardNames() const;

  // The number syntax of -offset and -skip: "0x" and up to 32 hexadecimal bits, or a signed
  // 64-bit decimal number; reading stops at the first character that does not fit.
  static int64_t ParseNumber(const std::string& text);

  // What ParseArguments read.
  const CardPrepOptions& Options() const { return options; }
  // Cards are opened through `opener` from now on (a fake storage system in tests).
  void SetCardOpener(std::unique_ptr<KtCardOpener> opener) { cardOpener = std::move(opener); }

 private:
  // The program's name and the options that follow it, as main received them.
  std::vector<std::string> arguments;
  // What ParseArguments read from them; Validate and the run sequence read nothing else.
  CardPrepOptions options;
  // Opens the card the options name: through the platform's storage system, or a fake in tests.
  std::unique_ptr<KtCardOpener> cardOpener;

  const char* ProgramName() const;
  static void ValidateLetter(const KtCardName& card);

  // Runs every card the options name (CardBatch, one card as a batch of one); returns the exit
  // status. A single card's lines go through `report` as they always have.
  int RunSequence();
  // -station: the slots watched, each card put in prepared (Station); returns the exit status.
  int RunStation();
  // Refuses what makes no sense with -station; nothing without it.
  void ValidateStation() const;
  // -list: the disks a card could be, each with a medium read as -i reads it.
  void ListDisks();
  // Refuses a card named twice.
  void CheckNamedOnce(const std::vector<KtCardName>& names) const;

  // Where every line of the run goes: the text report until the options ask for JSON.
  std::unique_ptr<CardReport> report;
};
