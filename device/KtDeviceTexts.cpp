#include "KtDeviceTexts.h"

namespace kt::text {

std::string SystemDiskRefused(const std::string& device, const KtDiskUse& use) {
  std::string what = use.kind == KtDiskUse::Kind::kSwap ? "swap area " + use.place : use.place;
  if (use.kind == KtDiskUse::Kind::kMount && !use.device.empty() && use.device != use.place) {
    what += " (" + use.device + ")";
  }
  return device + " holds the running system's " + what + ": it is not a card";
}

}  // namespace kt::text
