#pragma once

#include "CKtBlockDevice.h"

class CKtScsiBlockDevice;

// Write-behind for a run of writes that belong together (the pieces of one large write, an
// image streamed onto the card): while the scope lasts, a SCSI block device does not flush
// each write; Complete() flushes them all once and raises when that fails. A scope left
// without Complete() (an exception on its way out) still ends the write-behind and flushes
// what it can, raising nothing. Devices of other kinds write as they always do.
class KtWriteBehind {
 public:
  explicit KtWriteBehind(CKtBlockDevice& device);
  KtWriteBehind(const KtWriteBehind&) = delete;
  KtWriteBehind& operator=(const KtWriteBehind&) = delete;
  ~KtWriteBehind();

  void Complete();

 private:
  CKtScsiBlockDevice* device_;  // null for a device without write-behind, and once complete
};
