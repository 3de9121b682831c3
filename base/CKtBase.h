#pragma once

#include <cstdint>
#include <string>

// Root of the class library: every library object carries the library error code and the
// operating-system error number of its last failure, and the name of its class.
class CKtBase {
 public:
  explicit CKtBase(std::string name);
  CKtBase(const CKtBase& other);
  CKtBase& operator=(const CKtBase& other);
  virtual ~CKtBase();

  virtual int32_t GetErrorCode() const;
  virtual int32_t GetSystemError() const;

  std::string GetName() const { return name_; }

 protected:
  int32_t errorCode_ = 0;
  int32_t systemError_ = 0;

 private:
  std::string name_;
};
