#include "CKtDriveLetter.h"

CKtDriveLetter::~CKtDriveLetter() = default;

CKtDeviceReference::Kind CKtDriveLetter::GetKind() const { return Kind::DriveLetter; }

KtVolumeTarget CKtDriveLetter::GetVolumeTarget() const {
  return KtVolumeTarget::ForLetter(static_cast<char16_t>(static_cast<unsigned char>(letter_)));
}
