#pragma once

#include <cstddef>

#include "KtCardOpener.h"
#include "RunObserver.h"
#include "RunRequest.h"

class RunInputs;

// The run of a request: every card it names gets a run of its own (CardRun), with the inputs
// read once for all (RunInputs). A run that writes runs its cards at the same time, on threads
// of their own (a single card, and a card for which no thread can be made, on the calling
// thread); a report (-i, -plan) is made for one card after the other.
//
// One policy for every card, one or many: a card that fails ends with the one line it failed
// with (Failed) and holds no other back; when the request keeps records, each card's record
// follows its end, and a record that cannot be kept fails a card that was done (a second
// Failed) but never replaces the line of a card that had already failed. A card that took a row
// of the card values has its end recorded in their journal first, and a journal that cannot
// record it fails a card that was done in the same way. Ctrl-C stops every
// card, each with its line. The run ends with Finished.
class CardBatch {
 public:
  CardBatch(const RunRequest& request, KtCardOpener& opener, RunObserver& observer);

  // Runs every card; 0 when every card's run is done, 1 otherwise.
  int Run();

  // Card `index`'s run on the card named `card`, its end and its record; whether it is done.
  // A run of the station (Station) takes its cards one by one through the same policy.
  static bool RunCard(const CardPrepOptions& options, const KtCardName& card, std::size_t index,
                      KtCardOpener& opener, RunInputs& inputs, RunObserver& observer);

 private:
  const RunRequest& request_;
  KtCardOpener& opener_;
  RunObserver& observer_;
};
