/*
 * Checks KtDigest against known SHA-1 and SHA-256 values, then against itself when the same data
 * arrives in pieces. DigestOf uses a new object for each text, while the second test keeps one
 * object over several digests and so depends on HexFinal resetting it.
 */
#include "KtDigest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::string DigestOf(KtDigest::Kind kind, const std::string& text) {
  KtDigest digest(kind);
  digest.Update(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  return digest.HexFinal();
}

TEST(Digest, GivesTheKnownDigests) {
  // The 56-byte text leaves no room in its 64-byte block for the padding byte and the 8-byte
  // length, so the padding spills into a second block.
  struct Case {
    KtDigest::Kind kind;
    std::string text;
    std::string hex;
  } cases[] = {
      {KtDigest::Kind::kSha1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {KtDigest::Kind::kSha1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {KtDigest::Kind::kSha1, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {KtDigest::Kind::kSha256, "",
       "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {KtDigest::Kind::kSha256, "abc",
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {KtDigest::Kind::kSha256, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.hex, DigestOf(c.kind, c.text));
  }
}

// Pieces of any size, an empty one among them, give the digest of the whole; after HexFinal the
// digest starts anew, so one object serves range after range.
TEST(Digest, PiecesAddUpAndEachFinalStartsAnew) {
  std::vector<uint8_t> data(100000);
  for (size_t i = 0; i < data.size(); ++i) {
    // The i / 256 term keeps the pattern from repeating every 256 bytes: index 0 gives 0, index
    // 256 gives 1.
    data[i] = static_cast<uint8_t>(i * 7 + i / 256);
  }
  for (const KtDigest::Kind kind : {KtDigest::Kind::kSha1, KtDigest::Kind::kSha256}) {
    KtDigest whole(kind);
    whole.Update(data.data(), data.size());
    const std::string expected = whole.HexFinal();

    KtDigest pieces(kind);
    for (int round = 0; round < 2; ++round) {
      size_t at = 0;
      // Pieces of 1, 4, 13, 40 and so on end at odd places within a 64-byte block; the eleventh
      // would be 88573 bytes and is cut to the 55719 left.
      for (size_t piece = 1; at < data.size(); piece = piece * 3 + 1) {
        const size_t n = std::min(piece, data.size() - at);
        pieces.Update(data.data() + at, n);
        pieces.Update(data.data() + at, 0);
        at += n;
      }
      EXPECT_EQ(expected, pieces.HexFinal()) << "round " << round;
    }
    // Nothing was fed since the last HexFinal, so any state left over would show here.
    EXPECT_EQ(DigestOf(kind, ""), pieces.HexFinal());
  }
}

}  // namespace
