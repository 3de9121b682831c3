#pragma once

#include "KtVolumeTarget.h"

// Names the device a block device is to open, independently of how it will be reached.
class CKtDeviceReference {
 public:
  // How the device is named: by a drive letter, or by a path (a device node or an image file).
  enum class Kind { DriveLetter, DevicePath };

  CKtDeviceReference() = default;
  CKtDeviceReference(const CKtDeviceReference&) = default;
  CKtDeviceReference& operator=(const CKtDeviceReference&) = default;
  virtual ~CKtDeviceReference();

  virtual bool IsRemovable() const;
  virtual Kind GetKind() const = 0;
  // What a transport opens for this name.
  virtual KtVolumeTarget GetVolumeTarget() const = 0;
};
