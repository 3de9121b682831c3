#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "CardPrepOptions.h"
#include "KtCardOpener.h"

class LogFile;

// A run on several cards (-cards): each card gets a run of its own (CardRun), all of them at
// the same time on threads of their own, with the inputs read once for all (RunInputs); a
// report (-i, -plan) is made for one card after the other. Every line of a card's run is
// prefixed with its name (CardConsole); the run ends with the line "N cards: D done, F
// failed". A card that fails ends with its own line and holds no other back; Ctrl-C stops
// every card, each with its line.
class CardBatch {
 public:
  // `log`: where each card's record is appended when its run ends; null for none.
  CardBatch(const CardPrepOptions& options, std::vector<std::string> names, KtCardOpener& opener,
            LogFile* log);

  // Runs every card; 0 when every card's run is done, 1 otherwise.
  int Run();

 private:
  const CardPrepOptions& options_;
  const std::vector<std::string> names_;
  KtCardOpener& opener_;
  LogFile* log_;
};
