#include "CKtDriveLetter.h"

// Drive letters name Windows volumes; on this platform no letter has a drive behind it, and a
// letter with no drive is not removable.
bool CKtDriveLetter::IsRemovable() const { return false; }
