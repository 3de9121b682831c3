/*
 * Stores the error state and name shared by library objects, and copies all three together.
 */
#include "CKtBase.h"

#include <utility>

CKtBase::CKtBase(std::string name) : name_(std::move(name)) {}

// Both codes are read through the virtual getters, so an override in the source object's class
// decides what is copied.
CKtBase::CKtBase(const CKtBase& other)
    : errorCode_(other.GetErrorCode()), systemError_(other.GetSystemError()), name_(other.name_) {}

CKtBase& CKtBase::operator=(const CKtBase& other) {
  if (this != &other) {
    errorCode_ = other.GetErrorCode();
    systemError_ = other.GetSystemError();
    name_ = other.name_;
  }
  return *this;
}

CKtBase::~CKtBase() = default;

int32_t CKtBase::GetErrorCode() const { return errorCode_; }

int32_t CKtBase::GetSystemError() const { return systemError_; }
