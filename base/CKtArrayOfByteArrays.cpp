/*
 * Supplies the owning base with a callback that makes one byte array of the captured size per
 * position.
 */
#include "CKtArrayOfByteArrays.h"

CKtArrayOfByteArrays::CKtArrayOfByteArrays(uint32_t count, uint32_t elementSize, std::string name)
    : CKtOwningPtrArray<CKtByteArray>(count, std::move(name), [elementSize] {
        return new CKtByteArray(elementSize, "CKtByteArray");
      }) {}

CKtArrayOfByteArrays::~CKtArrayOfByteArrays() = default;
