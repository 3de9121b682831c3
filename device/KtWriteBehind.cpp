#include "KtWriteBehind.h"

#include "CKtScsiBlockDevice.h"

KtWriteBehind::KtWriteBehind(CKtBlockDevice& device) : device_(dynamic_cast<CKtScsiBlockDevice*>(&device)) {
  if (device_ != nullptr) {
    device_->BeginWriteBehind();
  }
}

KtWriteBehind::~KtWriteBehind() {
  if (device_ != nullptr) {
    try {
      device_->EndWriteBehind();
    } catch (...) {
      // Already leaving with the failure that ended the writes.
    }
  }
}

void KtWriteBehind::Complete() {
  CKtScsiBlockDevice* device = device_;
  device_ = nullptr;
  if (device != nullptr) {
    device->EndWriteBehind();
  }
}
