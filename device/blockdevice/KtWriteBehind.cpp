#include "KtWriteBehind.h"

KtWriteBehind::KtWriteBehind(CKtBlockDevice& device) : device_(&device) {
  device_->BeginWriteBehind();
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
  CKtBlockDevice* device = device_;
  device_ = nullptr;
  if (device != nullptr) {
    device->EndWriteBehind();
  }
}
