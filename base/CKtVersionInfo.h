#pragma once

#include <cstdint>
#include <string>

#include "CKtBase.h"

// A three-part version number major.minor.revision.
class CKtVersionInfo : public CKtBase {
 public:
  explicit CKtVersionInfo(std::string name = "CKtVersionInfo");
  CKtVersionInfo(const CKtVersionInfo&) = default;
  CKtVersionInfo& operator=(const CKtVersionInfo&) = default;
  ~CKtVersionInfo() override;

  uint16_t GetMajor() const { return major_; }
  uint16_t GetMinor() const { return minor_; }
  uint16_t GetRevision() const { return revision_; }
  void SetMajor(uint16_t value) { major_ = value; }
  void SetMinor(uint16_t value) { minor_ = value; }
  void SetRevision(uint16_t value) { revision_ = value; }

  // Equal parts make equal versions; names and error states do not count.
  bool IsEqual(const CKtVersionInfo& other) const;
  bool operator!=(const CKtVersionInfo& other) const { return !IsEqual(other); }

  // "%03d.%03d.%03d": at least three digits per part, wider values in full.
  std::wstring ToString() const;

 private:
  uint16_t major_ = 0;
  uint16_t minor_ = 0;
  uint16_t revision_ = 0;
};
