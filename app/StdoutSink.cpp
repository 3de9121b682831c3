/*
 * Writes lines and progress either straight to stdout or, when a CardConsole was given, to that
 * console under the card's number. On a terminal ShowProgress gets its text from RateLine, which
 * keeps the start of the current write in the members and measures the rate from there. On stdout
 * PrintLine goes through ClearProgress first, which wipes an unfinished progress line and also
 * ends the measurement, so a later progress starts a new one.
 */
#include "StdoutSink.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>

#include "StdoutTerminal.h"
#include "ToolTexts.h"

namespace {

// A steady clock keeps the rate right when the system time is changed during a write.
double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// "m:ss", or "h:mm:ss" from an hour on.
std::string Duration(double seconds) {
  constexpr double kLongest = 1e9;  // a stalled write would otherwise overflow the count
  // Adding 0.5 rounds to the nearest second: 59.6 becomes 60 and prints as 1:00.
  const auto whole = static_cast<unsigned long long>(std::min(seconds, kLongest) + 0.5);
  char text[48];
  if (whole >= 3600) {
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", whole / 3600, whole / 60 % 60,
                  whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%llu:%02llu", whole / 60, whole % 60);
  }
  return text;
}

}  // namespace

StdoutSink::StdoutSink() : StdoutSink(StdoutIsTerminal(), &SteadySeconds) {}

StdoutSink::StdoutSink(bool terminal, Clock clock)
    : terminal_(terminal), clock_(std::move(clock)) {}

StdoutSink::StdoutSink(CardConsole& console, std::size_t card)
    : terminal_(StdoutIsTerminal()), clock_(&SteadySeconds), console_(&console), card_(card) {}

void StdoutSink::ClearProgress() {
  if (console_ != nullptr) {
    console_->ClearProgress(card_);
    writing_ = false;
    width_ = 0;
    return;
  }
  if (progressShowing_) {
    // Spaces cover the widest line shown and the carriage return puts the cursor back at the
    // start, ready for the next text.
    std::printf("%*s\r", static_cast<int>(width_), "");
    progressShowing_ = false;
    writing_ = false;
    width_ = 0;
  }
}

void StdoutSink::PrintLine(std::string_view text) {
  if (console_ != nullptr) {
    console_->Text(card_, text);
    return;
  }
  ClearProgress();
  // fwrite takes the length, as a string_view need not end in a null, and leaves percent signs
  // alone.
  std::fwrite(text.data(), 1, text.size(), stdout);
}

void StdoutSink::PrintWarning(std::string_view text) {
  PrintLine(text);
  std::fflush(stdout);
}

bool StdoutSink::RateLine(const Progress& progress, std::string& out) {
  const double now = clock_();
  // A changed total or a count that went backwards is taken as another write, so the rate starts
  // afresh from here.
  if (!writing_ || progress.totalBytes != totalBytes_ || progress.doneBytes < lastBytes_) {
    writing_ = true;
    startSeconds_ = now;
    startBytes_ = progress.doneBytes;
    totalBytes_ = progress.totalBytes;
  }
  lastBytes_ = progress.doneBytes;
  char line[128];
  int length = std::snprintf(line, sizeof line, tooltext::kWriteProgressPercent,
                             static_cast<int>(progress.percent));
  const double seconds = now - startSeconds_;
  // Without elapsed time and new bytes there is no rate to tell, so the first progress shows the
  // percentage alone. Going from 0 to 20,000,000 of 50,000,000 bytes in 2 seconds gives 10.0 MB/s
  // and 0:03 left.
  if (seconds > 0 && progress.doneBytes > startBytes_) {
    const double bytesPerSecond = static_cast<double>(progress.doneBytes - startBytes_) / seconds;
    const uint64_t left =
        progress.totalBytes > progress.doneBytes ? progress.totalBytes - progress.doneBytes : 0;
    length += std::snprintf(line + length, sizeof line - static_cast<size_t>(length),
                            tooltext::kWriteProgressRate, bytesPerSecond / 1e6,
                            Duration(static_cast<double>(left) / bytesPerSecond).c_str());
  }
  out.assign(line, static_cast<size_t>(std::max(length, 0)));
  const bool complete = progress.percent >= 100;
  if (complete) {
    writing_ = false;
  }
  return complete;
}

void StdoutSink::ShowProgress(const Progress& progress) {
  if (console_ != nullptr) {
    // Several cards: a progress line of its own on a terminal, nothing elsewhere.
    if (terminal_) {
      std::string line;
      const bool complete = RateLine(progress, line);
      console_->Progress(card_, line, complete);
    }
    return;
  }
  if (!terminal_) {
    std::printf(tooltext::kWriteProgressLine, static_cast<int>(progress.percent));
    std::fflush(stdout);
    return;
  }
  std::string line;
  const bool complete = RateLine(progress, line);
  if (line.size() > width_) {
    width_ = line.size();
  }
  std::printf("%-*s%c", static_cast<int>(width_), line.c_str(), complete ? '\n' : '\r');
  std::fflush(stdout);
  progressShowing_ = !complete;
  if (complete) {
    width_ = 0;
  }
}
