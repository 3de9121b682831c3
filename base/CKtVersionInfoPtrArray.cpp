/*
 * Gives the owning base a callback that makes a new version object for each position.
 */
#include "CKtVersionInfoPtrArray.h"

CKtVersionInfoPtrArray::CKtVersionInfoPtrArray(uint32_t count, std::string name)
    : CKtOwningPtrArray<CKtVersionInfo>(count, std::move(name),
                                        [] { return new CKtVersionInfo("CKtVersionInfo"); }) {}

CKtVersionInfoPtrArray::~CKtVersionInfoPtrArray() = default;
