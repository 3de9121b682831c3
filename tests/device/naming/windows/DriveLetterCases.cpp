#include "DriveLetterCases.h"

#include <windows.h>

#include <cstdlib>

#include "CKtDriveLetter.h"

// The system's own drive and a letter without a drive are not removable; a drive the system
// reports as removable is: the one the test run names (under Wine, a folder mapped as a
// floppy drive).
void AddDriveLetterCases(std::vector<RemovableCase>& cases) {
  char windows[MAX_PATH] = {};
  if (GetSystemWindowsDirectoryA(windows, MAX_PATH) != 0) {
    cases.push_back({std::string("the system's own drive ") + windows[0],
                     std::make_unique<CKtDriveLetter>(windows[0]), false});
  }
  const DWORD drives = GetLogicalDrives();
  for (char letter = 'D'; letter <= 'Z'; ++letter) {
    if ((drives & (1u << (letter - 'A'))) == 0) {
      cases.push_back({std::string("the letter without a drive ") + letter,
                       std::make_unique<CKtDriveLetter>(letter), false});
      break;
    }
  }
  if (const char* letter = std::getenv("CARDPREP_TEST_REMOVABLE_LETTER")) {
    cases.push_back({std::string("the removable drive ") + letter[0],
                     std::make_unique<CKtDriveLetter>(letter[0]), true});
  }
}
