#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "CKtBase.h"
#include "CKtByteArray.h"

// One SCSI command: its command descriptor block followed by the data it sends (the command
// array), the reply it keeps (the response array), and the code that fills the block and
// takes the reply. The transport runs any command without knowing which one it is.
class CKtDdiApi : public CKtBase {
 public:
  CKtDdiApi(const CKtDdiApi&) = delete;
  CKtDdiApi& operator=(const CKtDdiApi&) = delete;
  ~CKtDdiApi() override;

  virtual void PrepareCdb() = 0;
  // Keeps a copy of the reply and takes its size as the response length.
  virtual int32_t ProcessResponse(const CKtByteArray& response);
  virtual bool IsDataOut() const;

  // Null only when construction failed (see GetErrorCode).
  CKtByteArray* GetCommandArray() const { return commandArray_.get(); }
  uint32_t GetCdbLength() const { return cdbLength_; }
  int32_t GetResponseLength(uint32_t& length) const;

 protected:
  // Makes a zero-filled command array of cdbLength + dataOutLength bytes and, when
  // keepsResponse is set, a zero-filled response array of responseLength bytes. When the
  // command array would not fit in 32 bits nothing is made and the error code is -3.
  CKtDdiApi(std::string name, uint32_t cdbLength, uint64_t dataOutLength, uint64_t responseLength,
            bool keepsResponse);

  CKtByteArray& Command() { return *commandArray_; }
  const CKtByteArray* Response() const { return responseArray_.get(); }
  uint32_t GetDataOutLength() const { return dataOutLength_; }

 private:
  std::unique_ptr<CKtByteArray> commandArray_;
  std::unique_ptr<CKtByteArray> responseArray_;
  uint32_t cdbLength_;
  uint32_t responseLength_ = 0;
  uint32_t dataOutLength_ = 0;
};
