/*
 * Settles from a map's version which element and attribute carry its checksums, then works with
 * that choice. The constructor decides once and the const methods read the result, a null
 * fileElement_ or rangeAttribute_ standing for no checksum at that level. VerifyFile hashes the
 * raw text, while RangeChecksum hashes nothing and hands back a digest for a later comparison.
 * Both pass values through Digest, whose empty result means malformed.
 */
#include "KtBlockMapChecksum.h"

#include <cctype>

#include "KtInputError.h"

namespace {

std::string Lower(std::string text) {
  for (char& c : text) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return text;
}

}  // namespace

KtBlockMapChecksum::KtBlockMapChecksum(const KtBlockMapXml& xml, uint32_t majorVersion,
                                       uint32_t minorVersion, const std::string& name)
    : name_(name) {
  // Both names stay null, so for version 1.2 VerifyFile returns at once and RangeChecksum reports
  // an empty checksum.
  if (majorVersion == 1 && minorVersion < 3) {
    return;
  }
  // Must come before the general case: 1.3 keeps the default sha1 in type_ and needs no
  // ChecksumType element, while 1.4 and 2.0 go on to read it.
  if (majorVersion == 1 && minorVersion == 3) {
    fileElement_ = "BmapFileSHA1";
    rangeAttribute_ = "sha1";
    return;
  }
  fileElement_ = "BmapFileChecksum";
  rangeAttribute_ = "chksum";
  const std::string type = xml.TheField("ChecksumType", name_).Value();
  if (Lower(type) == "sha1") {
    type_ = KtBlockMap::ChecksumType::kSha1;
  } else if (Lower(type) == "sha256") {
    type_ = KtBlockMap::ChecksumType::kSha256;
  } else {
    throw KtInputError(name_, "block map checksum type " + KtBlockMapXml::Shown(type) +
                                  " is not supported (sha1 and sha256 are)");
  }
}

const char* KtBlockMapChecksum::DigestName() const {
  return type_ == KtBlockMap::ChecksumType::kSha1 ? "sha1" : "sha256";
}

KtDigest::Kind KtBlockMapChecksum::DigestKind(KtBlockMap::ChecksumType type) {
  return type == KtBlockMap::ChecksumType::kSha1 ? KtDigest::Kind::kSha1 : KtDigest::Kind::kSha256;
}

// Lower-cased because digests are compared as exact strings, so a map written in capitals still
// matches.
std::string KtBlockMapChecksum::Digest(const std::string& text) const {
  const size_t length = type_ == KtBlockMap::ChecksumType::kSha1 ? 40 : 64;
  if (text.size() != length) {
    return "";
  }
  for (const char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) {
      return "";
    }
  }
  return Lower(text);
}

void KtBlockMapChecksum::VerifyFile(const KtBlockMapXml& xml, const std::string& text) const {
  if (fileElement_ == nullptr) {
    return;
  }
  const KtBlockMapXml::Field& field = xml.TheField(fileElement_, name_);
  const std::string value = field.Value();
  const std::string expected = Digest(value);
  if (expected.empty()) {
    throw KtInputError(name_,
                       std::string("block map checksum is not a ") + DigestName() + " digest");
  }
  // The value as it stands between the element's tags (a value written with character
  // references is not found there, and cannot have been made by zeroing it).
  const size_t at = text.find(value, field.contentBegin);
  // The search runs on to the end of the text, so a hit ending past contentEnd lies outside this
  // element and does not count.
  if (at == std::string::npos || at + value.size() > field.contentEnd) {
    throw KtInputError(name_, "block map checksum does not match its contents");
  }
  KtDigest digest(DigestKind(type_));
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const std::string zeros(value.size(), '0');
  // Three updates spare a copy of the text. With a 64-character value at byte 500 of 2000, they
  // take bytes 0-499, 64 zeros, then the 1436 bytes from 564 on.
  digest.Update(bytes, at);
  digest.Update(reinterpret_cast<const uint8_t*>(zeros.data()), zeros.size());
  digest.Update(bytes + at + value.size(), text.size() - at - value.size());
  if (digest.HexFinal() != expected) {
    throw KtInputError(name_, "block map checksum does not match its contents");
  }
}

bool KtBlockMapChecksum::RangeChecksum(const std::map<std::string, std::string>& attributes,
                                       std::string& checksum) const {
  checksum.clear();
  if (rangeAttribute_ == nullptr) {
    return true;
  }
  const auto found = attributes.find(rangeAttribute_);
  if (found == attributes.end()) {
    return true;
  }
  // A present but empty or malformed attribute gives false, which tells it apart from an absent
  // one, where the checksum is empty too but the result is true.
  checksum = Digest(KtBlockMapXml::Trimmed(found->second));
  return !checksum.empty();
}
