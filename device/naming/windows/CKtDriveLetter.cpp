#include <windows.h>

#include <cstdio>

#include "CKtDriveLetter.h"

// The letter's root directory ("G:\") is asked for its drive type; a letter with no drive
// behind it reports DRIVE_NO_ROOT_DIR and is not removable.
bool CKtDriveLetter::IsRemovable() const {
  char root[16];
  std::snprintf(root, sizeof root, "%c:\\", GetLetter());
  return GetDriveTypeA(root) == DRIVE_REMOVABLE;
}
