/*
 * Turns a Windows CE image's file name into the card block it is written to and the message line
 * that reports it. FindWinCePlacement fetches the placement rule from the target's boot ROM
 * profile and passes it the upper-cased path. The rule tries its name parts in a fixed order, and
 * the first match decides.
 */
#include "WinCePlacement.h"

#include <algorithm>
#include <cctype>

#include "BootRomProfile.h"
#include "CKtByteArray.h"
#include "EngineMessages.h"
#include "KtLittleEndian.h"

namespace {

constexpr uint32_t kMarkerScanBytes = 2048;
constexpr uint32_t kEbootMarker = 0xB17219E9;

std::string ToUpper(std::string text) {
  // The lambda takes unsigned char because std::toupper is undefined for negative char values,
  // which bytes above 0x7F can be.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

bool Contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

// Whether one of the little-endian words at the start of the image (its first 2048 bytes,
// or its own whole words when it is shorter) is the marker.
bool HasEbootMarker(const CKtByteArray& data) {
  // Rounds down to whole words so that Get32 never reads past the data: 10 bytes give 8, 3 bytes
  // give 0 and no match.
  const uint32_t scanned = std::min(data.GetSize(), kMarkerScanBytes) / 4 * 4;
  for (uint32_t at = 0; at < scanned; at += 4) {
    if (le::Get32(data.Data() + at) == kEbootMarker) {
      return true;
    }
  }
  return false;
}

}  // namespace

namespace wince {

std::optional<WinCePlacement> KestalPlacement(const std::string& name, const CKtByteArray& data) {
  if (Contains(name, "XLDR.NB0")) {
    return WinCePlacement{2, engine_text::kFlashingXldr};
  }
  if (Contains(name, "EBOOT.NB0")) {
    return WinCePlacement{HasEbootMarker(data) ? 2u : 0x100u, engine_text::kFlashingEboot};
  }
  if (Contains(name, "NK.NB0")) {
    return WinCePlacement{0x500, engine_text::kFlashingNk};
  }
  return std::nullopt;
}

std::optional<WinCePlacement> LoramPlacement(const std::string& name,
                                             const CKtByteArray& /*data*/) {
  // Order matters for a path holding both parts: "NK/EBOOT.BIN" gets block 2, not 0x402.
  if (Contains(name, "EBOOT")) {
    return WinCePlacement{2, engine_text::kFlashingEboot};
  }
  if (Contains(name, "NK")) {
    return WinCePlacement{0x402, engine_text::kFlashingNk};
  }
  return std::nullopt;
}

}  // namespace wince

std::optional<WinCePlacement> FindWinCePlacement(TargetKind target, const std::string& fileName,
                                                 const CKtByteArray& data) {
  const BootRomProfile::PlacementRule rule = ProfileOf(target).placement;
  if (rule == nullptr) {
    return std::nullopt;
  }
  return rule(ToUpper(fileName), data);
}
