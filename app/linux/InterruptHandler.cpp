#include "InterruptHandler.h"

#include "KtInterruption.h"

#include <signal.h>
#include <unistd.h>

namespace {

extern "C" void OnSignal(int /*signal*/) {
  if (kt::interruption::Request()) {
    ::_exit(1);  // the second one: at once
  }
}

}  // namespace

struct InterruptHandler::Saved {
  struct sigaction interrupt {};
  struct sigaction terminate {};
};

InterruptHandler::InterruptHandler() : saved_(std::make_unique<Saved>()) {
  kt::interruption::Clear();
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a call that blocks (an open, a read) returns at the signal instead of waiting
  // on, and the run ends as at any other stop; a transfer under way still finishes its piece.
  action.sa_flags = 0;
  ::sigaction(SIGINT, &action, &saved_->interrupt);
  ::sigaction(SIGTERM, &action, &saved_->terminate);
}

InterruptHandler::~InterruptHandler() {
  ::sigaction(SIGINT, &saved_->interrupt, nullptr);
  ::sigaction(SIGTERM, &saved_->terminate, nullptr);
}
