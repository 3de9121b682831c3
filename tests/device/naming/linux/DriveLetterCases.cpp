#include "DriveLetterCases.h"

#include "CKtDriveLetter.h"

// No letter names a drive on this platform.
void AddDriveLetterCases(std::vector<RemovableCase>& cases) {
  cases.push_back({"the drive letter E", std::make_unique<CKtDriveLetter>('E'), false});
}
