// The digest through Windows' own cryptography (CNG, bcrypt.dll).
#include "KtDigest.h"

// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace {

const char* NameOf(KtDigest::Kind kind) {
  return kind == KtDigest::Kind::kSha1 ? "SHA-1" : "SHA-256";
}

// Raises, naming the digest and the status, when a CNG call failed.
void Check(NTSTATUS status, KtDigest::Kind kind, const char* what) {
  // Warnings and errors have the top bit of an NTSTATUS set, so they are negative; success and
  // informational codes pass.
  if (status < 0) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
    throw std::runtime_error(std::string("Windows cannot ") + what + " a " + NameOf(kind) +
                             " digest (status " + code + ")");
  }
}

}  // namespace

struct KtDigest::State {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  ULONG length = 0;  // bytes of a digest

  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  // Runs also when the constructor of KtDigest raises half way, so each handle is checked. The
  // hash goes before the provider it was made from.
  ~State() {
    if (hash != nullptr) {
      BCryptDestroyHash(hash);
    }
    if (algorithm != nullptr) {
      BCryptCloseAlgorithmProvider(algorithm, 0);
    }
  }

  // A fresh hash object; the previous one (finished) is dropped.
  void Start(KtDigest::Kind kind) {
    if (hash != nullptr) {
      BCryptDestroyHash(hash);
      // Cleared first, so that a failed creation does not leave the destructor a handle already
      // destroyed.
      hash = nullptr;
    }
    // With no buffer given, CNG allocates the hash object itself.
    Check(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0), kind, "start");
  }
};

KtDigest::KtDigest(Kind kind) : state_(std::make_unique<State>()), kind_(kind) {
  const wchar_t* name = kind == Kind::kSha1 ? BCRYPT_SHA1_ALGORITHM : BCRYPT_SHA256_ALGORITHM;
  Check(BCryptOpenAlgorithmProvider(&state_->algorithm, name, nullptr, 0), kind_, "open");
  ULONG got = 0;
  // The length sizes the buffer in HexFinal: 20 bytes for SHA-1, 32 for SHA-256.
  Check(
      BCryptGetProperty(state_->algorithm, BCRYPT_HASH_LENGTH,
                        reinterpret_cast<PUCHAR>(&state_->length), sizeof state_->length, &got, 0),
      kind_, "measure");
  state_->Start(kind_);
}

KtDigest::~KtDigest() = default;

void KtDigest::Update(const uint8_t* data, size_t size) {
  // CNG takes at most a ULONG's worth at a time.
  constexpr size_t kMostAtOnce = size_t{1} << 30;
  // A size of 2.5 GiB goes in as 1, 1 and 0.5 GiB; a size of 0 makes no call.
  while (size > 0) {
    const size_t piece = std::min(size, kMostAtOnce);
    // The cast is only for the parameter's type; BCryptHashData does not change the input.
    Check(BCryptHashData(state_->hash, const_cast<PUCHAR>(data), static_cast<ULONG>(piece), 0),
          kind_, "compute");
    data += piece;
    size -= piece;
  }
}

std::string KtDigest::HexFinal() {
  std::vector<UCHAR> digest(state_->length);
  Check(BCryptFinishHash(state_->hash, digest.data(), state_->length, 0), kind_, "finish");
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * digest.size());
  for (const UCHAR value : digest) {
    hex += kHex[value >> 4];
    hex += kHex[value & 0x0F];
  }
  // A finished hash object cannot be used again, so later Update calls need a new one.
  state_->Start(kind_);
  return hex;
}
