#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "FakeStorageState.h"
#include "KtStorageSystem.h"

// A storage system for tests: plays the FakeStorageState it shares with the test, records
// every primitive there and never touches the machine. Sleep records instead of sleeping.
// Reads and writes go to the state's medium and fail (moving nothing) past its end.
class FakeStorageSystem : public KtStorageSystem {
 public:
  explicit FakeStorageSystem(std::shared_ptr<FakeStorageState> state);
  ~FakeStorageSystem() override;

  // A factory for CKtNTScsiBlockDevice that gives each transport a fake playing `state`.
  static KtStorageFactory Factory(std::shared_ptr<FakeStorageState> state);

  std::string PrepareVolume(const KtVolumeTarget& target) override;
  KtStorageHandle OpenVolume(const KtVolumeTarget& target) override;
  KtStorageHandle OpenPhysicalDrive(uint32_t index, KtOpenMode mode) override;
  bool Lock(const KtStorageHandle& handle) override;
  bool Unlock(const KtStorageHandle& handle) override;
  bool Dismount(const KtStorageHandle& handle) override;
  bool GetDeviceNumber(const KtStorageHandle& handle, KtDeviceNumber& number) override;
  bool GetGeometry(const KtStorageHandle& handle, KtDiskGeometry& geometry) override;
  bool IsRemovable(const KtStorageHandle& handle) override;
  bool IsWritable(const KtStorageHandle& handle) override;
  bool DeleteLayout(const KtStorageHandle& handle) override;
  bool SetLayout(const KtStorageHandle& handle, const KtDriveLayout& layout) override;
  bool GetLayout(const KtStorageHandle& handle, KtDriveLayout& layout) override;
  bool ReadAt(const KtStorageHandle& handle, uint64_t offset, uint8_t* data,
              uint64_t bytes) override;
  bool WriteAt(const KtStorageHandle& handle, uint64_t offset, const uint8_t* data,
               uint64_t bytes) override;
  bool Flush(const KtStorageHandle& handle) override;
  void Sleep(uint32_t milliseconds) override;
  std::vector<KtDiskUse> DiskUses() override;
  bool DescribeDisk(const KtStorageHandle& handle, KtDiskTraits& traits) override;
  std::vector<KtListedDisk> ListDisks() override;
  std::optional<std::string> DiskSerial(const KtStorageHandle& handle) override;
  bool QueryDescriptor(const KtStorageHandle& handle, KtStorageDescriptor& descriptor) override;
  int32_t LastError() const override { return lastError_; }
  bool IsWriteProtectedError(int32_t error) const override { return error == kWriteProtectedError; }

  // The error of an open for writing that the medium's write protection refused.
  static constexpr int32_t kWriteProtectedError = 30;

 protected:
  void Release(KtStorageHandle::Id id) override;

 private:
  static constexpr KtStorageHandle::Id kVolumeId = 1000;

  // "volume", "drive" or "invalid"
  std::string Name(const KtStorageHandle& handle) const;
  bool Valid(const KtStorageHandle& handle) const;

  std::shared_ptr<FakeStorageState> state_;
  int32_t lastError_ = 2;
};
