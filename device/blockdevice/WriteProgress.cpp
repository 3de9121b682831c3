/*
 * Turns byte counts into whole percentages for the sink, with last_ holding the one passed most
 * recently.
 */
#include "WriteProgress.h"

#include "KtOutputSink.h"

void WriteProgress::Show(uint64_t doneBytes, uint64_t totalBytes) {
  // Rounded down, so 199 of 200 bytes give 99; an empty write counts as 100.
  const auto percent = static_cast<uint32_t>(totalBytes == 0 ? 100 : doneBytes * 100 / totalBytes);
  if (percent != last_) {
    Pass(percent, doneBytes, totalBytes);
  }
}

void WriteProgress::ShowComplete(uint64_t totalBytes) { Pass(100, totalBytes, totalBytes); }

void WriteProgress::Pass(uint32_t percent, uint64_t doneBytes, uint64_t totalBytes) {
  output_.ShowProgress({percent, doneBytes, totalBytes});
  last_ = percent;
}
