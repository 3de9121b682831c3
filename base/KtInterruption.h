#pragma once

// Whether the user asked the run to stop (Ctrl-C, SIGTERM, the console's close). The program's
// handler calls Request(), which is safe inside a signal handler; the device layer asks
// Requested() at each piece of a transfer and ends the run there. Nothing here installs a
// handler.
//
// A run that takes cards as they come (the station) stages the requests: the first only asks
// it to stop taking cards (StopRequested), the second interrupts the cards it runs (Requested),
// the third is the one Request reports as a second.
namespace kt::interruption {

// Records the request; returns whether one had been recorded before (a second Ctrl-C).
bool Request() noexcept;
bool Requested() noexcept;
// Whether a stop has been asked for: the first request of staged stops, or any request.
bool StopRequested() noexcept;
// Stages the requests (see above), or not (the default).
void StageStops(bool staged) noexcept;
// Forgets a request (a new run in the same process).
void Clear() noexcept;

}  // namespace kt::interruption
