#include "CKtScsi.h"

#include <utility>

#include "KtErrorCodes.h"

CKtScsi::CKtScsi(std::string name) : CKtBase(std::move(name)) {}

CKtScsi::~CKtScsi() = default;

// Success here does not mean that the layout was filled in: the argument is left untouched.
int32_t CKtScsi::GetDriveLayout(KtDriveLayout& /*layout*/) { return kt::kSuccess; }

int32_t CKtScsi::FindPhysicalDrive() { return kt::kSuccess; }

std::string CKtScsi::SystemDiskRefusal() { return {}; }
