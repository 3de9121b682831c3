/*
 * Turns the engine's numeric callbacks into an ordered list of strings that tests compare whole;
 * unknown phase numbers become "?".
 */
#include "RecordingListener.h"

namespace {

const char* PhaseName(int phase) {
  static const char* const names[] = {"LDT", "firmware", "MBR", "first FAT", "second FAT", "extra"};
  return phase >= 0 && phase < 6 ? names[phase] : "?";
}

}  // namespace

void RecordingListener::OnStart(int kind) { events.push_back("start " + std::to_string(kind)); }

void RecordingListener::OnPhase(int phase) { events.emplace_back(PhaseName(phase)); }
