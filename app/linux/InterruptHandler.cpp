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
  action.sa_flags = SA_RESTART;  // a transfer under way finishes its piece
  ::sigaction(SIGINT, &action, &saved_->interrupt);
  ::sigaction(SIGTERM, &action, &saved_->terminate);
}

InterruptHandler::~InterruptHandler() {
  ::sigaction(SIGINT, &saved_->interrupt, nullptr);
  ::sigaction(SIGTERM, &saved_->terminate, nullptr);
}
