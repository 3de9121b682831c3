#include "CKtDriveLetter.h"

CKtDriveLetter::~CKtDriveLetter() = default;
