#include "WriteProgress.h"

#include <cstdio>

void WriteProgress::Show(uint32_t percent) {
  if (percent != last_) {
    Print(percent);
  }
}

void WriteProgress::ShowComplete() { Print(100); }

void WriteProgress::Print(uint32_t percent) {
  std::printf("write %d%%\r", static_cast<int>(percent));
  std::fflush(stdout);
  last_ = percent;
}
