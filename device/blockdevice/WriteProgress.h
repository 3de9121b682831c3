#pragma once

#include <cstdint>

class KtOutputSink;

// The progress of a large write, handed to an output sink (the card's) as a whole percentage of
// the bytes written. A percentage is passed on only when it differs from the last one passed;
// the first last value is 0, so 0 is never shown.
class WriteProgress {
 public:
  explicit WriteProgress(KtOutputSink& output) : output_(output) {}

  // Passes on the percentage of `totalBytes` that `doneBytes` make when it differs from the last.
  void Show(uint64_t doneBytes, uint64_t totalBytes);
  // Passes on 100 percent whatever was passed before.
  void ShowComplete(uint64_t totalBytes);

 private:
  void Pass(uint32_t percent, uint64_t doneBytes, uint64_t totalBytes);

  KtOutputSink& output_;
  uint32_t last_ = 0;
};
