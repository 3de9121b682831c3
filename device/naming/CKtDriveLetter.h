#pragma once

#include "CKtDeviceReference.h"

// A device named by its drive letter, kept exactly as given (no case change, no check).
class CKtDriveLetter : public CKtDeviceReference {
 public:
  explicit CKtDriveLetter(char letter) : letter_(letter) {}
  ~CKtDriveLetter() override;

  // True exactly when the operating system reports the letter's root as a removable drive.
  bool IsRemovable() const override;
  Kind GetKind() const override;
  KtVolumeTarget GetVolumeTarget() const override;

  char GetLetter() const { return letter_; }

 private:
  char letter_;
};
