#pragma once

// Whether the user asked the run to stop (Ctrl-C, SIGTERM, the console's close). The program's
// handler calls Request(), which is safe inside a signal handler; the device layer asks
// Requested() at each piece of a transfer and ends the run there. Nothing here installs a
// handler.
namespace kt::interruption {

// Records the request; returns whether one had been recorded before (a second Ctrl-C).
bool Request() noexcept;
bool Requested() noexcept;
// Forgets a request (a new run in the same process).
void Clear() noexcept;

}  // namespace kt::interruption
