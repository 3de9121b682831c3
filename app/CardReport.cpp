#include "RunReport.h"

#include <iterator>
#include <string>

#include "JsonReport.h"
#include "TextReport.h"
#include "ToolTexts.h"

std::unique_ptr<RunReport> RunReport::Make(bool json) {
  if (json) {
    return std::make_unique<JsonReport>();
  }
  return std::make_unique<TextReport>();
}

std::unique_ptr<RunReport> RunReport::Make(bool json, CardConsole& console, std::size_t card) {
  if (json) {
    return std::make_unique<JsonReport>(console, card);
  }
  return std::make_unique<TextReport>(console, card);
}

void RunReport::Phase(int phase) {
  if (phase >= 0 && phase < static_cast<int>(std::size(tooltext::kPhaseLines))) {
    PrintLine(tooltext::kPhaseLines[phase]);
  }
}

void RunReport::Done() { PrintLine(tooltext::kDone); }

void RunReport::Failure(std::string_view what) {
  ClearProgress();
  Print(tooltext::kExceptionFound, std::string(what).c_str());
}

void RunReport::UnexpectedFailure() {
  ClearProgress();
  PrintLine(tooltext::kUnexpectedException);
}
