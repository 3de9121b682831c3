#pragma once

#include <string>

class CKtNTScsiBlockDevice;

// What opening the drive raised: "" when nothing, "kt_error <code>" for a library error, or the
// text of any other runtime_error.
std::string OpenFailure(CKtNTScsiBlockDevice& device);
