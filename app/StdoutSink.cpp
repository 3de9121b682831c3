#include "StdoutSink.h"

#include <cstdio>

#include "ToolTexts.h"

void StdoutSink::PrintLine(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
}

void StdoutSink::PrintWarning(std::string_view text) {
  PrintLine(text);
  std::fflush(stdout);
}

void StdoutSink::ShowProgress(const Progress& progress) {
  std::printf(tooltext::kWriteProgressLine, static_cast<int>(progress.percent));
  std::fflush(stdout);
}
