#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "KtOutputSink.h"

// An output sink that keeps what it is told; give it to the card under test
// (CKtBlockDevice::SetOutput).
class RecordingSink final : public KtOutputSink {
 public:
  void PrintLine(std::string_view line) override;
  void PrintWarning(std::string_view warning) override;
  void ShowProgress(const Progress& value) override;

  // The percentages of the progress told, in order.
  std::vector<uint32_t> Percents() const;
  // Nothing at all was told.
  bool Empty() const { return text.empty() && progress.empty(); }

  std::string text;      // every line and warning, in the order told
  std::string warnings;  // the warnings alone
  std::vector<Progress> progress;
};
