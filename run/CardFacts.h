#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "CardValuesRecord.h"
#include "KtDeviceIdentity.h"
#include "KtDiskUse.h"
#include "KtInputFormat.h"

// What a run has learned of the card and the firmware file before it reports or writes: the
// numbers behind the drive, firmware and -i lines.
struct CardFacts {
  std::string drive;  // the path, or the drive letter, as the drive line shows it
  bool removable = false;
  uint32_t blockSize = 0;
  uint32_t blockCount = 0;
  bool hasFirmware = false;  // a firmware file was named
  uint64_t firmwareBytes = 0;
  uint64_t firmwareBlocks = 0;
  uint32_t extraBlocks = 0;
  // How the inputs are stored; the extra image's uncompressed size and its block map, if any.
  KtInputFormat firmwareFormat = KtInputFormat::kPlain;
  bool hasExtraImage = false;
  KtInputFormat extraFormat = KtInputFormat::kPlain;
  uint64_t extraImageBytes = 0;
  std::string blockMapPath;  // "" without a map
  uint64_t mappedBytes = 0;
  // -i only.
  bool firmwarePartitionValid = false;
  uint32_t firmwarePartitionBlocks = 0;
  std::optional<KtDeviceIdentity> identity;
  std::vector<KtDiskUse> mounted;  // the card's mounted file systems
  // -plan with -card-values: the row the card would take.
  std::optional<CardValuesRecord> cardValues;
};
