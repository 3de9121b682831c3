#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "CKtDdiApi.h"
#include "ScsiOperationCodes.h"

// INQUIRY for the 96 bytes of standard inquiry data (EVPD 0, page 0).
class CKtScsiInquiry : public CKtDdiApi {
 public:
  using Reply = std::array<uint8_t, scsi::kInquiryReplyLength>;

  explicit CKtScsiInquiry(std::string name);
  ~CKtScsiInquiry() override;

  void PrepareCdb() override;

  // Copies the 96 reply bytes, unparsed.
  void GetData(Reply& buffer) const;
};
