#pragma once

#include <vector>

#include "CardPrepOptions.h"
#include "KtCardName.h"

// What a run is asked to do: the options it runs with (the mode among them) and the cards it
// runs on, each by the name it was given (a path, or a drive letter where letters name cards).
// One card is a run like any other: a batch of one.
struct RunRequest {
  CardPrepOptions options;
  std::vector<KtCardName> cards;
};
