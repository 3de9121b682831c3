#include "KtInputFormat.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace {

bool StartsWith(const uint8_t* head, size_t size, std::initializer_list<uint8_t> magic,
                size_t at = 0) {
  return size >= at + magic.size() && std::equal(magic.begin(), magic.end(), head + at);
}

// gzip's magic and its one compression method (deflate, 8): a file that merely starts with
// the two magic bytes stays plain.
bool IsGzip(const uint8_t* head, size_t size) { return StartsWith(head, size, {0x1F, 0x8B, 0x08}); }

bool IsXz(const uint8_t* head, size_t size) {
  return StartsWith(head, size, {0xFD, 0x37, 0x7A, 0x58, 0x5A, 0x00});
}

// A zstd frame, or a skippable frame (magic 0x184D2A50 to 0x184D2A5F, little-endian), which
// zstd tools put before frames to carry their own data.
bool IsZstd(const uint8_t* head, size_t size) {
  if (StartsWith(head, size, {0x28, 0xB5, 0x2F, 0xFD})) {
    return true;
  }
  return StartsWith(head, size, {0x2A, 0x4D, 0x18}, 1) && (head[0] & 0xF0) == 0x50;
}

// "BZh", the block size '1' to '9', then the magic of a first block (the digits of pi) or of the
// end of the stream (the square root of pi) for a stream without data.
bool IsBzip2(const uint8_t* head, size_t size) {
  if (!StartsWith(head, size, {'B', 'Z', 'h'}) || size < 4 || head[3] < '1' || head[3] > '9') {
    return false;
  }
  return StartsWith(head, size, {0x31, 0x41, 0x59, 0x26, 0x53, 0x59}, 4) ||
         StartsWith(head, size, {0x17, 0x72, 0x45, 0x38, 0x50, 0x90}, 4);
}

bool EndsWithNoCase(const std::string& name, const char* suffix) {
  const size_t length = std::strlen(suffix);
  if (name.size() <= length) {
    return false;
  }
  return std::equal(name.end() - static_cast<std::ptrdiff_t>(length), name.end(), suffix,
                    [](char a, char b) {
                      return std::tolower(static_cast<unsigned char>(a)) ==
                             std::tolower(static_cast<unsigned char>(b));
                    });
}

// The suffixes files of a format are usually given.
std::vector<const char*> Suffixes(KtInputFormat format) {
  switch (format) {
    case KtInputFormat::kGzip:
      return {".gz"};
    case KtInputFormat::kXz:
      return {".xz"};
    case KtInputFormat::kZstd:
      return {".zst", ".zstd"};
    case KtInputFormat::kBzip2:
      return {".bz2"};
    case KtInputFormat::kPlain:
      break;
  }
  return {};
}

}  // namespace

namespace input_format {

KtInputFormat Detect(const uint8_t* head, size_t size) {
  if (IsGzip(head, size)) {
    return KtInputFormat::kGzip;
  }
  if (IsXz(head, size)) {
    return KtInputFormat::kXz;
  }
  if (IsZstd(head, size)) {
    return KtInputFormat::kZstd;
  }
  if (IsBzip2(head, size)) {
    return KtInputFormat::kBzip2;
  }
  return KtInputFormat::kPlain;
}

const char* Name(KtInputFormat format) {
  switch (format) {
    case KtInputFormat::kGzip:
      return "gzip";
    case KtInputFormat::kXz:
      return "xz";
    case KtInputFormat::kZstd:
      return "zstd";
    case KtInputFormat::kBzip2:
      return "bzip2";
    case KtInputFormat::kPlain:
      break;
  }
  return "plain";
}

std::string StripSuffix(const std::string& name, KtInputFormat format) {
  for (const char* suffix : Suffixes(format)) {
    if (EndsWithNoCase(name, suffix)) {
      const std::string stripped = name.substr(0, name.size() - std::strlen(suffix));
      // "dir/.gz" names no file once stripped; it stays as it is.
      if (stripped.back() != '/' && stripped.back() != '\\') {
        return stripped;
      }
    }
  }
  return name;
}

}  // namespace input_format
