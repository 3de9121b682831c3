#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// A cryptographic digest computed piece by piece (SHA-1 or SHA-256), through the field's
// well-kept library.
class KtDigest {
 public:
  enum class Kind { kSha1, kSha256 };

  explicit KtDigest(Kind kind);
  KtDigest(const KtDigest&) = delete;
  KtDigest& operator=(const KtDigest&) = delete;
  ~KtDigest();

  void Update(const uint8_t* data, size_t size);
  // The digest of everything given so far, in lower-case hexadecimal; the digest starts anew.
  std::string HexFinal();

 private:
  struct State;
  std::unique_ptr<State> state_;
  Kind kind_;
};
