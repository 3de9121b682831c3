#pragma once

#include <string>
#include <vector>

#include "CKtCardPrep.h"

// Names what the engine announced, in order: "start 1", "start 2", "LDT", "firmware", "MBR",
// "first FAT", "second FAT", "extra".
class RecordingListener : public CKtCardPrep::Listener {
 public:
  void OnStart(int kind) override;
  void OnPhase(int phase) override;

  std::vector<std::string> events;
};
