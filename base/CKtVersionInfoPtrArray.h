#pragma once

#include <cstdint>
#include <string>

#include "CKtOwningPtrArray.h"
#include "CKtVersionInfo.h"

// `count` version numbers, each 000.000.000 at first, owned by the array.
class CKtVersionInfoPtrArray : public CKtOwningPtrArray<CKtVersionInfo> {
 public:
  CKtVersionInfoPtrArray(uint32_t count, std::string name);
  ~CKtVersionInfoPtrArray() override;
};
