#pragma once

#include <cstdint>

// The progress lines of large writes on standard output: "write N%" ending in a carriage
// return, so that each line overwrites the previous one. A percentage is shown only when it
// differs from the last one shown; the first last value is 0, so 0 is never shown.
class WriteProgress {
 public:
  // Shows the percentage when it differs from the last one shown.
  void Show(uint32_t percent);
  // Shows 100 percent whatever was shown before.
  void ShowComplete();

 private:
  void Print(uint32_t percent);

  uint32_t last_ = 0;
};
