#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "KtByteSource.h"

// The stored bytes of a source read once from the start, a piece at a time, as a decoder takes
// them in.
class KtSourceReader {
 public:
  static constexpr size_t kPieceBytes = 256 * 1024;

  explicit KtSourceReader(KtByteSource& source);

  // Reads the next piece into Data(); its size, 0 once the source has ended.
  size_t Next();
  const uint8_t* Data() const { return piece_.data(); }
  // Whether the source has given its last byte (a piece came short).
  bool AtEnd() const { return ended_; }
  const std::string& Name() const { return source_.Name(); }

 private:
  KtByteSource& source_;
  uint64_t offset_ = 0;
  bool ended_ = false;
  std::vector<uint8_t> piece_;
};
