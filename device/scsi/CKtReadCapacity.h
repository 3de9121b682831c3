#pragma once

#include <cstdint>
#include <string>

#include "CKtDdiApi.h"

// READ CAPACITY(10): the last logical block address and the block length.
class CKtReadCapacity : public CKtDdiApi {
 public:
  explicit CKtReadCapacity(std::string name);
  ~CKtReadCapacity() override;

  void PrepareCdb() override;

  // Takes both big-endian values of the reply; returns the result of reading the second.
  int32_t GetData(uint32_t& lastBlockAddress, uint32_t& blockLength) const;
};
