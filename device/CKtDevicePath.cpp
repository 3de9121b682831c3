#include "CKtDevicePath.h"

CKtDevicePath::~CKtDevicePath() = default;
