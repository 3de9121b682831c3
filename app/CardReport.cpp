/*
 * Chooses between the JSON and the text report, for a lone card or for one of several on a shared
 * console, and prints the phase, closing and failure lines that both kinds have in common.
 */
#include "CardReport.h"

#include <iterator>
#include <string>

#include "JsonCardReport.h"
#include "TextCardReport.h"
#include "ToolTexts.h"

std::unique_ptr<CardReport> CardReport::Make(bool json) {
  if (json) {
    return std::make_unique<JsonCardReport>();
  }
  return std::make_unique<TextCardReport>();
}

std::unique_ptr<CardReport> CardReport::Make(bool json, CardConsole& console, std::size_t card) {
  if (json) {
    return std::make_unique<JsonCardReport>(console, card);
  }
  return std::make_unique<TextCardReport>(console, card);
}

void CardReport::Phase(int phase) {
  // A phase number outside the table prints nothing instead of reading past its end.
  if (phase >= 0 && phase < static_cast<int>(std::size(tooltext::kPhaseLines))) {
    PrintLine(tooltext::kPhaseLines[phase]);
  }
}

void CardReport::Done() { PrintLine(tooltext::kDone); }

void CardReport::Failure(std::string_view what) {
  ClearProgress();
  // A string_view need not end in a null character, so it is copied; the temporary string lives
  // until Print returns.
  Print(tooltext::kExceptionFound, std::string(what).c_str());
}

void CardReport::UnexpectedFailure() {
  ClearProgress();
  PrintLine(tooltext::kUnexpectedException);
}
