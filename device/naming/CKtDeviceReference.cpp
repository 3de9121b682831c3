#include "CKtDeviceReference.h"

CKtDeviceReference::~CKtDeviceReference() = default;

bool CKtDeviceReference::IsRemovable() const { return false; }
