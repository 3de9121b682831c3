#pragma once

#include <memory>

#include "KtCardName.h"
#include "KtSlotMedium.h"
#include "KtStorageSystem.h"

// One look at a card slot: what it holds now (StationSlot asks it at every poll). Behind an
// interface so that the station's waiting can be tried without a reader.
class SlotProbe {
 public:
  virtual ~SlotProbe() = default;
  virtual KtSlotMedium Probe(const KtCardName& slot) = 0;
};

// The look through the platform's storage system: a slot's path (or its drive letter) asked
// there (KtStorageSystem::ProbeSlot).
class StorageSlotProbe final : public SlotProbe {
 public:
  explicit StorageSlotProbe(const KtStorageFactory& storage = &KtStorageSystem::Create)
      : storage_(storage()) {}
  KtSlotMedium Probe(const KtCardName& slot) override {
    return storage_->ProbeSlot(slot.IsPath() ? slot.Path() : std::string{slot.Letter(), ':'});
  }

 private:
  std::unique_ptr<KtStorageSystem> storage_;
};
