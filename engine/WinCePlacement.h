#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "TargetKind.h"

class CKtByteArray;

// The block a Windows CE image goes to on a Kestal or Loram card, chosen from the file's
// name (path included, compared in upper case) and, for EBOOT.NB0 on Kestal, from a marker
// word in its first 2048 bytes.
struct WinCePlacement {
  uint32_t block = 0;
  const char* line = nullptr;  // the placement line, with %x for the block
};

// Nothing for other targets and for names that select no block.
std::optional<WinCePlacement> FindWinCePlacement(TargetKind target, const std::string& fileName,
                                                 const CKtByteArray& data);

// The placement rules of the two ROMs, for their profiles; the name is in upper case.
namespace wince {
std::optional<WinCePlacement> KestalPlacement(const std::string& upperName,
                                              const CKtByteArray& data);
std::optional<WinCePlacement> LoramPlacement(const std::string& upperName,
                                             const CKtByteArray& data);
}  // namespace wince
