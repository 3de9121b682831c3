#include "CKtDevicePath.h"

CKtDevicePath::~CKtDevicePath() = default;

CKtDeviceReference::Kind CKtDevicePath::GetKind() const { return Kind::DevicePath; }

KtVolumeTarget CKtDevicePath::GetVolumeTarget() const {
  return KtVolumeTarget::ForPath(path_, imageSize_);
}
