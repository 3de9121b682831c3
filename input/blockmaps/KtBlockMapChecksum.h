#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "KtBlockMap.h"
#include "KtBlockMapXml.h"
#include "KtDigest.h"

// The checksums a block map carries by its version: none before 1.3; sha1 in 1.3 (the map's
// in <BmapFileSHA1>, a range's in sha1="..."); from 1.4 on (1.4 is 2.0 under an old number) the
// type <ChecksumType> names (the map's in <BmapFileChecksum>, a range's in chksum="..."), sha1 or
// sha256 here.
class KtBlockMapChecksum {
 public:
  // Raises KtInputError naming the map for a missing or unsupported <ChecksumType>.
  KtBlockMapChecksum(const KtBlockMapXml& xml, uint32_t majorVersion, uint32_t minorVersion,
                     const std::string& name);

  KtBlockMap::ChecksumType Type() const { return type_; }
  const char* DigestName() const;  // "sha1" or "sha256"

  // Raises KtInputError naming the map unless the map's own checksum is a digest of its text,
  // taken with the checksum's value written as that many '0' characters. Maps before 1.3 carry
  // none and pass.
  void VerifyFile(const KtBlockMapXml& xml, const std::string& text) const;

  // A range's checksum from its attributes, in lower case: "" where it has none. False when
  // the attribute holds something other than a digest of the map's type.
  bool RangeChecksum(const std::map<std::string, std::string>& attributes,
                     std::string& checksum) const;

  static KtDigest::Kind DigestKind(KtBlockMap::ChecksumType type);

 private:
  // The lower-case digest in `text`, or "" when it is not a hexadecimal digest of the type.
  std::string Digest(const std::string& text) const;

  std::string name_;
  KtBlockMap::ChecksumType type_ = KtBlockMap::ChecksumType::kSha1;
  const char* fileElement_ = nullptr;  // none: the map carries no checksums
  const char* rangeAttribute_ = nullptr;
};
