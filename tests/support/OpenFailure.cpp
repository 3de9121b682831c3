/*
 * Turns an exception from opening into text; kt_error is caught ahead of runtime_error so its code
 * is reported.
 */
#include "OpenFailure.h"

#include <stdexcept>

#include "CKtNTScsiBlockDevice.h"
#include "kt_error.h"

std::string OpenFailure(CKtNTScsiBlockDevice& device) {
  try {
    device.OpenDrive();
  } catch (const kt_error& error) {
    return "kt_error " + std::to_string(error.code());
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return {};
}
