#pragma once

#include <string>

#include "KtDeviceIdentity.h"

// The lines that show who a device says it is: "device vendor = ...", "device product = ..."
// and, when the capacity is known, "device capacity = <bytes> bytes (<count> blocks of
// <length> bytes)".
std::string FormatDeviceIdentity(const KtDeviceIdentity& identity);
