#pragma once

#include <cstdint>
#include <string>

#include "CKtByteArray.h"
#include "CKtOwningPtrArray.h"

// `count` byte arrays of `elementSize` zero bytes each, owned by the array.
class CKtArrayOfByteArrays : public CKtOwningPtrArray<CKtByteArray> {
 public:
  CKtArrayOfByteArrays(uint32_t count, uint32_t elementSize, std::string name);
  ~CKtArrayOfByteArrays() override;
};
