#pragma once

#include <memory>

// Ctrl-C and SIGTERM (on Windows: the console's Ctrl-C, Ctrl-Break and close) while the object
// lives: the first asks the run to stop (kt::interruption), which the card's transfers notice at
// their next piece; the run then fails as on any other failure, releasing the card. A second
// one ends the program at once with status 1. While a station runs the requests are staged
// (kt::interruption::StageStops): the first stops the taking of cards, the second interrupts
// the cards, the third ends the program. The handlers in place before come back when the
// object is destroyed.
class InterruptHandler {
 public:
  InterruptHandler();
  ~InterruptHandler();
  InterruptHandler(const InterruptHandler&) = delete;
  InterruptHandler& operator=(const InterruptHandler&) = delete;

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;  // the handlers in place before
};
