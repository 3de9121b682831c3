#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "CardConsole.h"
#include "KtOutputSink.h"

// The program's standard output: every line of a run and every message of the libraries goes
// there as it comes. Warnings and progress lines are flushed at once, so that a progress line shows
// while the write goes on.
//
// On a terminal a progress line also shows the write's rate in MB/s (10^6 bytes a second) and
// the time left, measured from the first progress of the write; the line is padded with spaces
// to the widest one shown, the next progress overwrites it, and 100 percent ends it with a line
// break, so that the rate the write ended with stays in view. Elsewhere (a file, a pipe) the
// lines are exactly "write N%" and a carriage return.
//
// One card of several writes through the console they share (CardConsole): its lines prefixed
// there, its progress (terminal only) on its own line of the console's.
class StdoutSink : public KtOutputSink {
 public:
  // Seconds from any fixed point, steadily increasing.
  using Clock = std::function<double()>;

  // Shows the rate when standard output is a terminal.
  StdoutSink();
  // Shows the rate when `terminal`, timed by `clock`.
  StdoutSink(bool terminal, Clock clock);
  // Card `card` of the console's.
  StdoutSink(CardConsole& console, std::size_t card);

  void PrintLine(std::string_view text) override;
  void PrintWarning(std::string_view text) override;
  void ShowProgress(const Progress& progress) override;
  // Blanks a progress line that a failed write left unfinished, before the program prints a
  // line of its own; nothing otherwise.
  void ClearProgress();

 private:
  // The progress line with the rate and the time left, for a terminal; true when it ends the
  // write.
  bool RateLine(const Progress& progress, std::string& line);

  bool terminal_ = false;
  Clock clock_;
  CardConsole* console_ = nullptr;
  std::size_t card_ = 0;
  // The write being shown: where its first progress stood, and its last.
  bool writing_ = false;
  double startSeconds_ = 0;
  uint64_t startBytes_ = 0;
  uint64_t lastBytes_ = 0;
  uint64_t totalBytes_ = 0;
  size_t width_ = 0;              // of the widest progress line shown
  bool progressShowing_ = false;  // a progress line is the last thing printed
};
