#pragma once

// Names the device a block device is to open, independently of how it will be reached.
class CKtDeviceReference {
 public:
  CKtDeviceReference() = default;
  CKtDeviceReference(const CKtDeviceReference&) = default;
  CKtDeviceReference& operator=(const CKtDeviceReference&) = default;
  virtual ~CKtDeviceReference();

  virtual bool IsRemovable() const;
};
