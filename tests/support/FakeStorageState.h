#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "KtDiskGeometry.h"
#include "KtDiskTraits.h"
#include "KtDiskUse.h"
#include "KtDriveLayout.h"
#include "KtListedDisk.h"
#include "KtStorageDescriptor.h"

// The world a FakeStorageSystem plays: one volume, the physical drives the search may open,
// and one card medium behind them. Tests keep it (shared) and look at it after the transport
// that owned the fake is gone.
//
// Every primitive the fake receives is written to `calls` as one line: "OpenVolume G",
// "OpenVolume ./card.img", "OpenPhysicalDrive 4" (both followed by " read-only" when opened
// for reading only), "DiskUses", "Lock volume", "Lock drive", "Unlock volume",
// "Dismount drive", "GetDeviceNumber volume", "GetGeometry drive", "IsRemovable drive",
// "DeleteLayout drive", "SetLayout drive", "GetLayout drive", "ReadAt drive <offset> <bytes>",
// "WriteAt drive <offset> <bytes>", "Flush drive", "Release volume", "Release drive 4",
// "Sleep 100", "QueryDescriptor drive", "DescribeDisk volume", "ListDisks". An invalid handle is
// named "invalid". A line listed in `failures` fails as many times as its count says (then
// succeeds); a count below 0 fails for ever.
struct FakeStorageState {
  // --- configuration ---
  std::optional<uint64_t> volumeNumber = 7;  // nullopt: the volume cannot be opened
  std::vector<std::optional<uint64_t>> drives{
      7};  // device number per drive index; nullopt: no drive
  std::vector<uint8_t> medium = std::vector<uint8_t>(64 * 512);
  KtDiskGeometry geometry{64, KtDiskGeometry::kRemovableMedia, 1, 1, 512};
  bool removable = true;
  bool imageFile = false;       // GetDeviceNumber reports an image file, not a disk
  bool writeProtected = false;  // IsWritable answers false
  // Opening a physical drive for writing fails with kWriteProtectedError, as the kernel
  // refuses a write-protected card (EROFS); opening it for reading succeeds.
  bool driveRefusesWriting = false;
  std::string refusal;              // what PrepareVolume answers
  std::vector<KtDiskUse> diskUses;  // what DiskUses answers: the system's uses of every disk
  // What DescribeDisk answers: a card reader's card by default; none: the system tells
  // nothing (the disk is taken for a fixed one).
  std::optional<KtDiskTraits> traits = KtDiskTraits{"usb", true, true, false, false};
  // What DiskSerial answers.
  std::optional<std::string> serial;
  // What ListDisks answers; from its second call on, the next of laterListings, if any (the last
  // of them once all were given): disks that change while they are listed.
  std::vector<KtListedDisk> listedDisks;
  std::vector<std::vector<KtListedDisk>> laterListings;
  // What QueryDescriptor answers; none: the system tells no descriptor.
  std::optional<KtStorageDescriptor> descriptor;
  std::map<std::string, int> failures;
  // A failing ReadAt has filled the first half of the caller's buffer with 0xA5 before it
  // fails, as a real read cut short part way does.
  bool scribbleOnFailedReads = false;

  // --- records ---
  std::vector<std::string> calls;
  std::vector<uint32_t> sleeps;
  std::vector<KtDriveLayout> layouts;  // every layout set
  int openHandles = 0;

  // Records the call; true when it is to fail.
  bool Fails(const std::string& call);
  // How many times a call line was recorded.
  int Count(const std::string& call) const;
};
