/*
 * Plays a storage system out of a shared FakeStorageState: calls go in, are mostly logged through
 * the state's Fails, and are answered from the fields the test set up. Opening hands out a handle
 * whose id tells the volume from a drive, and the later operations name their log line by that id.
 * Volume and drives share one medium, so bytes written through one handle are read back through
 * another. The open handle count rises on a successful open and falls in Release.
 */
#include "FakeStorageSystem.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

FakeStorageSystem::FakeStorageSystem(std::shared_ptr<FakeStorageState> state)
    : state_(std::move(state)) {}

FakeStorageSystem::~FakeStorageSystem() = default;

// The lambda holds its own reference to the state, so fakes made one after another share the log,
// the medium and the failure counts, while lastError_ starts afresh in each.
KtStorageFactory FakeStorageSystem::Factory(std::shared_ptr<FakeStorageState> state) {
  return [state]() -> std::unique_ptr<KtStorageSystem> {
    return std::make_unique<FakeStorageSystem>(state);
  };
}

// Handle ids: kVolumeId for the volume, the drive index for a physical drive.
std::string FakeStorageSystem::Name(const KtStorageHandle& handle) const {
  if (!handle.IsValid()) {
    return "invalid";
  }
  // The drive index is left out here; only the open and release lines carry it.
  return handle.GetId() == kVolumeId ? "volume" : "drive";
}

bool FakeStorageSystem::Valid(const KtStorageHandle& handle) const { return handle.IsValid(); }

std::string FakeStorageSystem::PrepareVolume(const KtVolumeTarget& /*target*/) {
  return state_->refusal;
}

KtStorageHandle FakeStorageSystem::OpenVolume(const KtVolumeTarget& target) {
  const std::string name =
      target.IsLetter() ? std::string(1, static_cast<char>(target.driveLetter)) : target.path;
  // Set before the outcome is known, so it reads 2 after a successful open as well.
  lastError_ = 2;
  // Fails comes first so that the attempt is logged even when there is no volume to open.
  if (state_->Fails("OpenVolume " + name + (target.IsReadOnly() ? " read-only" : "")) ||
      !state_->volumeNumber) {
    return {};
  }
  ++state_->openHandles;
  return MakeHandle(kVolumeId);
}

KtStorageHandle FakeStorageSystem::OpenPhysicalDrive(uint32_t index, KtOpenMode mode) {
  const std::string call = "OpenPhysicalDrive " + std::to_string(index) +
                           (mode == KtOpenMode::kReadOnly ? " read-only" : "");
  lastError_ = 2;
  // The index is checked against the size before drives[index] is read; an index past the end
  // fails like an empty slot.
  if (state_->Fails(call) || index >= state_->drives.size() || !state_->drives[index]) {
    return {};
  }
  if (state_->driveRefusesWriting && mode != KtOpenMode::kReadOnly) {
    // Replaces the 2 set above, so that IsWriteProtectedError tells this refusal from a missing
    // drive.
    lastError_ = kWriteProtectedError;
    return {};
  }
  ++state_->openHandles;
  return MakeHandle(static_cast<KtStorageHandle::Id>(index));
}

bool FakeStorageSystem::Lock(const KtStorageHandle& handle) {
  // Fails stands left of && on purpose: a call on an invalid handle is still logged, as "Lock
  // invalid", and still uses up a counted failure. The other logged operations on handles keep
  // this order.
  return !state_->Fails("Lock " + Name(handle)) && Valid(handle);
}

bool FakeStorageSystem::Unlock(const KtStorageHandle& handle) {
  return !state_->Fails("Unlock " + Name(handle)) && Valid(handle);
}

bool FakeStorageSystem::Dismount(const KtStorageHandle& handle) {
  return !state_->Fails("Dismount " + Name(handle)) && Valid(handle);
}

bool FakeStorageSystem::GetDeviceNumber(const KtStorageHandle& handle, KtDeviceNumber& number) {
  if (state_->Fails("GetDeviceNumber " + Name(handle)) || !Valid(handle)) {
    return false;
  }
  number.deviceType =
      state_->imageFile ? KtDeviceNumber::kImageFileDevice : KtDeviceNumber::kDiskDevice;
  // Both optionals are dereferenced unchecked. They held a value when the handle was opened, so a
  // test must not clear them while it is in use. By default the volume and drive 0 both report 7.
  number.deviceNumber =
      handle.GetId() == kVolumeId ? *state_->volumeNumber : *state_->drives[handle.GetId()];
  number.partitionNumber = 0;
  return true;
}

bool FakeStorageSystem::GetGeometry(const KtStorageHandle& handle, KtDiskGeometry& geometry) {
  if (state_->Fails("GetGeometry " + Name(handle)) || !Valid(handle)) {
    return false;
  }
  geometry = state_->geometry;
  return true;
}

bool FakeStorageSystem::IsRemovable(const KtStorageHandle& handle) {
  return !state_->Fails("IsRemovable " + Name(handle)) && Valid(handle) && state_->removable;
}

bool FakeStorageSystem::IsWritable(const KtStorageHandle& handle) {
  // Neither logged nor open to injected failures; an invalid handle answers true.
  return !Valid(handle) || !state_->writeProtected;
}

bool FakeStorageSystem::DeleteLayout(const KtStorageHandle& handle) {
  return !state_->Fails("DeleteLayout " + Name(handle)) && Valid(handle);
}

bool FakeStorageSystem::SetLayout(const KtStorageHandle& handle, const KtDriveLayout& layout) {
  if (state_->Fails("SetLayout " + Name(handle)) || !Valid(handle)) {
    return false;
  }
  state_->layouts.push_back(layout);
  return true;
}

bool FakeStorageSystem::GetLayout(const KtStorageHandle& handle, KtDriveLayout& layout) {
  if (state_->Fails("GetLayout " + Name(handle)) || !Valid(handle)) {
    return false;
  }
  // Answers with the layout set last, or a default one when none was set. DeleteLayout does not
  // touch this list.
  layout = state_->layouts.empty() ? KtDriveLayout{} : state_->layouts.back();
  return true;
}

bool FakeStorageSystem::ReadAt(const KtStorageHandle& handle, uint64_t offset, uint8_t* data,
                               uint64_t bytes) {
  const std::string call =
      "ReadAt " + Name(handle) + " " + std::to_string(offset) + " " + std::to_string(bytes);
  // Kept in a variable because the range check must run between logging the call and acting on the
  // failure: a request off the medium leaves the buffer alone even when scribbling is on.
  const bool fails = state_->Fails(call);
  // Subtracting avoids the overflow that offset + bytes could have, and the offset test before it
  // keeps the subtraction from wrapping. On the default 32768 byte medium, offset 32256 with 512
  // bytes fits exactly and 513 bytes fails.
  if (!Valid(handle) || offset > state_->medium.size() || bytes > state_->medium.size() - offset) {
    return false;
  }
  if (fails) {
    if (state_->scribbleOnFailedReads) {
      std::memset(data, 0xA5, static_cast<size_t>(bytes / 2));  // what a read cut short leaves
    }
    return false;
  }
  std::memcpy(data, state_->medium.data() + offset, bytes);
  return true;
}

bool FakeStorageSystem::WriteAt(const KtStorageHandle& handle, uint64_t offset, const uint8_t* data,
                                uint64_t bytes) {
  const std::string call =
      "WriteAt " + Name(handle) + " " + std::to_string(offset) + " " + std::to_string(bytes);
  // An injected failure leaves the medium as it was; there is no partial write to match the
  // scribbled read.
  if (state_->Fails(call) || !Valid(handle) || offset > state_->medium.size() ||
      bytes > state_->medium.size() - offset) {
    return false;
  }
  std::memcpy(state_->medium.data() + offset, data, bytes);
  return true;
}

bool FakeStorageSystem::Flush(const KtStorageHandle& handle) {
  return !state_->Fails("Flush " + Name(handle)) && Valid(handle);
}

void FakeStorageSystem::Sleep(uint32_t milliseconds) {
  state_->calls.push_back("Sleep " + std::to_string(milliseconds));
  state_->sleeps.push_back(milliseconds);
}

std::vector<KtDiskUse> FakeStorageSystem::DiskUses() {
  // Logged directly and not through Fails, so an entry for it in `failures` has no effect; the
  // same holds for Sleep, ListDisks and Release.
  state_->calls.push_back("DiskUses");
  return state_->diskUses;
}

bool FakeStorageSystem::DescribeDisk(const KtStorageHandle& handle, KtDiskTraits& traits) {
  if (state_->Fails("DescribeDisk " + Name(handle)) || !Valid(handle) || !state_->traits) {
    return false;
  }
  traits = *state_->traits;
  return true;
}

std::optional<std::string> FakeStorageSystem::DiskSerial(const KtStorageHandle& handle) {
  return Valid(handle) ? state_->serial : std::nullopt;
}

std::vector<KtListedDisk> FakeStorageSystem::ListDisks() {
  // Counted before this call is logged, so it is 0 on the first call.
  const auto earlier = static_cast<std::size_t>(state_->Count("ListDisks"));
  state_->calls.push_back("ListDisks");
  const std::vector<std::vector<KtListedDisk>>& later = state_->laterListings;
  if (earlier == 0 || later.empty()) {
    return state_->listedDisks;
  }
  // With two later listings, the second call gives index 0, the third index 1, and the fourth
  // min(3, 2) - 1 = 1 again.
  return later[std::min(earlier, later.size()) - 1];
}

bool FakeStorageSystem::QueryDescriptor(const KtStorageHandle& handle,
                                        KtStorageDescriptor& descriptor) {
  if (state_->Fails("QueryDescriptor " + Name(handle)) || !Valid(handle) || !state_->descriptor) {
    return false;
  }
  descriptor = *state_->descriptor;
  return true;
}

void FakeStorageSystem::Release(KtStorageHandle::Id id) {
  state_->calls.push_back(id == kVolumeId ? "Release volume"
                                          : "Release drive " + std::to_string(id));
  // Balances the increment made on opening, so a count of 0 at the end of a test shows that no
  // handle leaked.
  --state_->openHandles;
}
