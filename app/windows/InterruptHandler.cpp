/*
 * Registers a console handler for the object's lifetime that turns console events into
 * interruption requests.
 */
#include "InterruptHandler.h"

#include "KtInterruption.h"

#include <windows.h>

#include <cstdlib>

namespace {

BOOL WINAPI OnConsoleControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) {
    return FALSE;
  }
  // A true result ends the process at once, without running destructors or atexit handlers.
  if (kt::interruption::Request()) {
    std::_Exit(1);
  }
  return TRUE;
}

}  // namespace

struct InterruptHandler::Saved {};

InterruptHandler::InterruptHandler() : saved_(std::make_unique<Saved>()) {
  // Cleared before the handler is registered, so an event that arrives right after registration is
  // not wiped out.
  kt::interruption::Clear();
  ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

InterruptHandler::~InterruptHandler() { ::SetConsoleCtrlHandler(OnConsoleControl, FALSE); }
