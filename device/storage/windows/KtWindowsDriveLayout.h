#pragma once

#include <windows.h>
#include <winioctl.h>

#include <cstddef>
#include <cstdint>

#include "KtDriveLayout.h"

// The drive layout as the layout requests take it: DRIVE_LAYOUT_INFORMATION with its four
// entries, 136 bytes (an 8-byte head and four PARTITION_INFORMATION of 32 bytes).
struct KtWindowsDriveLayout {
  DWORD PartitionCount;
  DWORD Signature;
  PARTITION_INFORMATION PartitionEntry[4];

  static KtWindowsDriveLayout From(const KtDriveLayout& layout);
  // The first four entries of the DRIVE_LAYOUT_INFORMATION the system reported in `bytes`
  // bytes (it may hold more entries, or fewer); entries it does not hold stay empty.
  static KtDriveLayout ToLayout(const uint8_t* reported, size_t bytes);
};

static_assert(sizeof(KtWindowsDriveLayout) == 136);
static_assert(sizeof(PARTITION_INFORMATION) == 32);
