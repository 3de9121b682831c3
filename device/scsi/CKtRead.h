#pragma once

#include <cstdint>
#include <string>

#include "CKtDdiApi.h"

// READ(10) of `blockCount` blocks from `blockAddress`; the reply is the blocks' data.
class CKtRead : public CKtDdiApi {
 public:
  CKtRead(uint32_t blockAddress, uint32_t blockCount, uint32_t blockSize, std::string name);
  ~CKtRead() override;

  void PrepareCdb() override;

  // Copies the reply into `data` from position `pos`, as far as the array reaches; returns 0.
  int32_t GetData(CKtByteArray& data, uint32_t pos = 0) const;

 private:
  uint32_t blockSize_;
  uint32_t blockCount_;
  uint32_t blockAddress_;
};
