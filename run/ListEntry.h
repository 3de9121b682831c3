#pragma once

#include <optional>

#include "KtListedDisk.h"

// A disk of -list, with what its first block says: whether it holds a prepared card (a valid
// firmware partition, read as -i reads it); none without a medium or where it could not be read.
struct ListEntry {
  KtListedDisk disk;
  std::optional<bool> firmwarePartition;
};
