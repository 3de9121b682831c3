/*
 * Collects output in memory, adding no separators; warnings go to both strings, so text keeps
 * their place among the lines.
 */
#include "RecordingSink.h"

void RecordingSink::PrintLine(std::string_view line) { text += line; }

void RecordingSink::PrintWarning(std::string_view warning) {
  text += warning;
  warnings += warning;
}

void RecordingSink::ShowProgress(const Progress& value) { progress.push_back(value); }

std::vector<uint32_t> RecordingSink::Percents() const {
  std::vector<uint32_t> percents;
  for (const Progress& p : progress) {
    percents.push_back(p.percent);
  }
  return percents;
}
