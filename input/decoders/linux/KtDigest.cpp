// The digest through OpenSSL's libcrypto (EVP interface).
#include "KtDigest.h"

#include <openssl/evp.h>

#include <new>
#include <stdexcept>

struct KtDigest::State {
  EVP_MD_CTX* context = nullptr;

  State() : context(EVP_MD_CTX_new()) {
    if (context == nullptr) {
      throw std::bad_alloc();
    }
  }
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() { EVP_MD_CTX_free(context); }
};

namespace {

const char* NameOf(KtDigest::Kind kind) {
  return kind == KtDigest::Kind::kSha1 ? "SHA-1" : "SHA-256";
}

// Also resets a context that has finished a digest, so one KtDigest can serve several messages in
// turn.
void Start(EVP_MD_CTX* context, KtDigest::Kind kind) {
  const EVP_MD* algorithm = kind == KtDigest::Kind::kSha1 ? EVP_sha1() : EVP_sha256();
  if (EVP_DigestInit_ex(context, algorithm, nullptr) != 1) {
    throw std::runtime_error(std::string("OpenSSL cannot start a ") + NameOf(kind) + " digest");
  }
}

}  // namespace

KtDigest::KtDigest(Kind kind) : state_(std::make_unique<State>()), kind_(kind) {
  Start(state_->context, kind_);
}

KtDigest::~KtDigest() = default;

void KtDigest::Update(const uint8_t* data, size_t size) {
  // An empty piece changes nothing in a digest, so data may be null when size is 0.
  if (size != 0 && EVP_DigestUpdate(state_->context, data, size) != 1) {
    throw std::runtime_error(std::string("OpenSSL failed on a ") + NameOf(kind_) + " digest");
  }
}

// Gives 40 digits for SHA-1 and 64 for SHA-256, and leaves the object ready for new data.
std::string KtDigest::HexFinal() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(state_->context, digest, &length) != 1) {
    throw std::runtime_error(std::string("OpenSSL failed on a ") + NameOf(kind_) + " digest");
  }
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * length);
  for (unsigned int i = 0; i < length; ++i) {
    // The high half of the byte goes first: 0xA7 becomes a, then 7.
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0x0F];
  }
  // A finished context takes no more data until it is started again.
  Start(state_->context, kind_);
  return hex;
}
