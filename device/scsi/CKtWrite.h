#pragma once

#include <cstdint>
#include <string>

#include "CKtDdiApi.h"

// WRITE(10) of `blockCount` blocks at `blockAddress`; the blocks' data follows the CDB in the
// command array. It expects no reply.
class CKtWrite : public CKtDdiApi {
 public:
  CKtWrite(uint32_t blockAddress, uint32_t blockCount, uint32_t blockSize, std::string name);
  ~CKtWrite() override;

  void PrepareCdb() override;
  bool IsDataOut() const override;

  // Puts the data after the CDB; -10 and nothing changed when it holds more bytes than the
  // command sends.
  int32_t SetWriteData(const CKtByteArray& data);
  int32_t SetWriteData(const uint8_t* data, uint32_t count);

 private:
  uint32_t blockSize_;
  uint32_t blockCount_;
  uint32_t blockAddress_;
};
