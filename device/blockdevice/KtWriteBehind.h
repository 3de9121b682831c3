#pragma once

#include "CKtBlockDevice.h"

// Write-behind for a run of writes that belong together (the pieces of one large write, an
// image streamed onto the card): while the scope lasts, the device need not flush each write
// (CKtBlockDevice::BeginWriteBehind); Complete() flushes them all once and raises when that
// fails. A scope left without Complete() (an exception on its way out) still ends the
// write-behind and flushes what it can, raising nothing.
class KtWriteBehind {
 public:
  explicit KtWriteBehind(CKtBlockDevice& device);
  KtWriteBehind(const KtWriteBehind&) = delete;
  KtWriteBehind& operator=(const KtWriteBehind&) = delete;
  ~KtWriteBehind();

  void Complete();

 private:
  CKtBlockDevice* device_;  // null once complete
};
