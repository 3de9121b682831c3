#include "KtDeviceTexts.h"

namespace kt::text {

std::string SystemDiskRefused(const std::string& device, const KtDiskUse& use) {
  std::string what = use.kind == KtDiskUse::Kind::kSwap ? "swap area " + use.place : use.place;
  if (use.kind == KtDiskUse::Kind::kMount && !use.device.empty() && use.device != use.place) {
    what += " (" + use.device + ")";
  }
  return device + " holds the running system's " + what + ": it is not a card";
}

std::string FixedDiskRefused(const std::string& device, const KtDiskTraits& traits) {
  const std::string how = traits.transport.empty() ? "" : " (" + traits.transport + ")";
  return device + " is a fixed disk" + how +
         ", not a card: give -allow-fixed to prepare it all the same";
}

}  // namespace kt::text
