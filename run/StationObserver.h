#pragma once

#include <cstddef>

#include "KtSlotMedium.h"
#include "RunObserver.h"

// What a station tells besides each card's run: the run's observer gets every card as a card
// of its own, numbered in the order the cards were taken (0, 1, ...), and learns here which
// slot each card is in and what the slots do. `slot` is the slot's place among those named.
class StationObserver : public RunObserver {
 public:
  // Where the station's own messages go (the inputs' check at the start).
  virtual KtOutputSink& StationOutput() = 0;
  // The slot holds no card now (`medium` says whether its reader is there); told once at the
  // start and at every change between no device and a reader without a medium.
  virtual void Empty(std::size_t slot, const KtSlotMedium& medium) = 0;
  // A card was taken from the slot: its run as card `card` begins.
  virtual void CardIn(std::size_t slot, std::size_t card, const KtSlotMedium& medium) = 0;
  // Card `card`'s run has ended, with its record: done or not. The card waits to be taken out.
  virtual void CardEnded(std::size_t slot, std::size_t card, bool done) = 0;
  // The card that had been taken from the slot is out.
  virtual void CardOut(std::size_t slot) = 0;
  // A stop was asked for: no more cards are taken; `running` cards are waited for.
  virtual void Stopping(std::size_t running) = 0;
};
