/*
 * Compares versions by their three numbers and formats them as zero-padded text.
 */
#include "CKtVersionInfo.h"

#include <cwchar>
#include <utility>

CKtVersionInfo::CKtVersionInfo(std::string name) : CKtBase(std::move(name)) {}

CKtVersionInfo::~CKtVersionInfo() = default;

bool CKtVersionInfo::IsEqual(const CKtVersionInfo& other) const {
  return major_ == other.major_ && minor_ == other.minor_ && revision_ == other.revision_;
}

std::wstring CKtVersionInfo::ToString() const {
  wchar_t text[260];
  // Version 1.2.3 gives 001.002.003. A part is at most 65535, so the text never exceeds 17
  // characters and the buffer is ample.
  std::swprintf(text, 260, L"%03u.%03u.%03u", static_cast<unsigned>(major_),
                static_cast<unsigned>(minor_), static_cast<unsigned>(revision_));
  return text;
}
