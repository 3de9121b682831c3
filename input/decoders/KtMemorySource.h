#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "KtByteSource.h"

// Stored bytes held in memory, under a name (tests and fuzzing).
class KtMemorySource : public KtByteSource {
 public:
  KtMemorySource(std::string name, std::vector<uint8_t> bytes);

  const std::string& Name() const override { return name_; }
  uint64_t Size() const override { return bytes_.size(); }
  size_t ReadAt(uint64_t offset, uint8_t* data, size_t size) override;

 private:
  std::string name_;
  std::vector<uint8_t> bytes_;
};
