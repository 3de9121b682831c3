#pragma once

#include <string_view>

#include "KtOutputSink.h"

// The output sink of the program: every message of the libraries goes to standard output as
// it comes. Warnings and progress lines are flushed at once, so that a progress line shows
// while the write goes on.
class StdoutSink final : public KtOutputSink {
 public:
  void PrintLine(std::string_view text) override;
  void PrintWarning(std::string_view text) override;
  void ShowProgress(const Progress& progress) override;
};
