#pragma once

#include <memory>
#include <string>
#include <vector>

#include "CKtDeviceReference.h"

// A device reference and whether it is removable before any transport has opened its device.
struct RemovableCase {
  std::string what;
  std::unique_ptr<CKtDeviceReference> reference;
  bool removable;
};

// The drive letters of this platform worth asking, with the answer the system gives for each
// (linux/ and windows/ each hold their own).
void AddDriveLetterCases(std::vector<RemovableCase>& cases);
