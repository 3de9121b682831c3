/*
 * Exercises a resizable byte buffer through its public calls: bounds, big-endian values, removal,
 * reversal, hex text, copying and comparison. Load and Contents carry plain byte lists into and
 * out of an array, so a test can state its expectation as a list. Access to a single element past
 * the end answers kInvalidPos or a null pointer, while the typed accessors and RemoveAt answer
 * kInvalidRequest. After a refused run the tests read the whole array again and expect it
 * unchanged.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "CKtByteArray.h"
#include "KtErrorCodes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Releases the old buffer first, so the array may have held any size before. The ASSERT leaves
// only this helper when it fails; the calling test runs on with a partly loaded array.
void Load(CKtByteArray& array, const Bytes& bytes) {
  array.Release();
  array.Allocate(static_cast<uint32_t>(bytes.size()));
  for (uint32_t i = 0; i < bytes.size(); ++i) {
    ASSERT_EQ(array.SetAt(i, bytes[i]), kt::kSuccess);
  }
}

// Uses EXPECT because a fatal assertion cannot return from a function that has a result. One byte
// is added for each position, so the length of the result equals GetSize() even when a read fails.
Bytes Contents(const CKtByteArray& array) {
  Bytes bytes;
  for (uint32_t i = 0; i < array.GetSize(); ++i) {
    uint8_t value = 0;
    EXPECT_EQ(array.GetAt(i, value), kt::kSuccess);
    bytes.push_back(value);
  }
  return bytes;
}

TEST(CKtByteArray, ElementAccessStopsAtTheEnd) {
  for (const uint32_t size : {0u, 1u, 512u}) {
    SCOPED_TRACE(size);
    CKtByteArray array(size);
    // A newly built array holds zeros.
    EXPECT_EQ(Contents(array), Bytes(size, 0));
    // A marker value: the refused read must leave the caller's variable alone.
    uint8_t out = 0x5A;
    EXPECT_EQ(array.GetAt(size, out), kt::kInvalidPos);
    EXPECT_EQ(out, 0x5A);
    EXPECT_EQ(array.SetAt(size, 0xFF), kt::kInvalidPos);
    EXPECT_EQ(array.ElementAt(size), nullptr);
    // The highest position catches a bounds check written as pos + 1 > size, whose sum wraps to 0.
    EXPECT_EQ(array.ElementAt(0xFFFFFFFFu), nullptr);
    // With size 0, size - 1 would wrap to 0xFFFFFFFF, and there is no last element to reach.
    if (size != 0) {
      EXPECT_EQ(array.SetAt(size - 1, 0xFF), kt::kSuccess);
      ASSERT_NE(array.ElementAt(size - 1), nullptr);
      EXPECT_EQ(*array.ElementAt(size - 1), 0xFF);
    }
    // The refusals above are reported by return value only; the error state kept in the object
    // stays at success.
    EXPECT_EQ(array.GetErrorCode(), kt::kSuccess);
  }
}

TEST(CKtByteArray, AllocateReleaseClearFill) {
  CKtByteArray array(4);
  EXPECT_EQ(array.Fill(0xAB), kt::kSuccess);
  EXPECT_EQ(Contents(array), Bytes(4, 0xAB));
  EXPECT_EQ(array.Clear(), kt::kSuccess);
  EXPECT_EQ(Contents(array), Bytes(4, 0));

  // Non-zero bytes go in before the release, so the zeros expected after Allocate(3) have to come
  // from the allocation itself.
  array.Fill(0xAB);
  array.Release();
  EXPECT_EQ(array.GetSize(), 0u);
  EXPECT_EQ(array.ElementAt(0), nullptr);
  array.Release();  // a second release is harmless
  EXPECT_EQ(array.Allocate(3), kt::kSuccess);
  EXPECT_EQ(Contents(array), Bytes(3, 0));
}

TEST(CKtByteArray, BigEndianValuesRoundTrip) {
  CKtByteArray array(12);
  ASSERT_EQ(array.SetUInt32(0x12345678, 0), kt::kSuccess);
  ASSERT_EQ(array.SetUInt16(0xBEEF, 4), kt::kSuccess);
  // Overwrites the 0xBEEF just stored at 4 and 5, which is why it is missing from the expected
  // bytes. Position 4 is no multiple of 8, so values need no alignment.
  ASSERT_EQ(array.SetUInt64(0x0102030405060708ull, 4), kt::kSuccess);
  EXPECT_EQ(Contents(array), (Bytes{0x12, 0x34, 0x56, 0x78, 1, 2, 3, 4, 5, 6, 7, 8}));

  uint32_t u32 = 0;
  uint16_t u16 = 0;
  uint64_t u64 = 0;
  EXPECT_EQ(array.GetUInt32(u32, 0), kt::kSuccess);
  EXPECT_EQ(u32, 0x12345678u);
  // Starts inside the 32-bit value: bytes 1 and 2 are 0x34 and 0x56, giving 0x3456.
  EXPECT_EQ(array.GetUInt16(u16, 1), kt::kSuccess);
  EXPECT_EQ(u16, 0x3456);
  EXPECT_EQ(array.GetUInt64(u64, 4), kt::kSuccess);
  EXPECT_EQ(u64, 0x0102030405060708ull);
  // Position 8 is the last that fits four bytes in twelve; it reads the low half of the 64-bit
  // value.
  EXPECT_EQ(array.GetUInt32(u32, 8), kt::kSuccess);
  EXPECT_EQ(u32, 0x05060708u);

  bool flag = false;
  EXPECT_EQ(array.SetBool(true, 0), kt::kSuccess);
  EXPECT_EQ(array.SetBool(false, 1), kt::kSuccess);
  EXPECT_EQ(Contents(array)[0], 1);
  EXPECT_EQ(Contents(array)[1], 0);
  EXPECT_EQ(array.GetBool(flag, 11), kt::kSuccess);  // any non-zero byte is true
  EXPECT_TRUE(flag);
  EXPECT_EQ(array.GetBool(flag, 1), kt::kSuccess);
  EXPECT_FALSE(flag);

  const uint8_t source[3] = {0xA1, 0xA2, 0xA3};
  uint8_t copied[3] = {};
  EXPECT_EQ(array.SetBytes(source, 3, 9), kt::kSuccess);
  EXPECT_EQ(array.GetBytes(copied, 3, 9), kt::kSuccess);
  EXPECT_EQ(Bytes(copied, copied + 3), Bytes(source, source + 3));
}

// Every typed accessor checks the whole run before touching a byte.
TEST(CKtByteArray, AccessorsRefuseRunsThatDoNotFit) {
  // Gives accessors of different signatures one shape: width is the number of bytes the call
  // covers, and call returns the accessor's result code for a position.
  struct Accessor {
    const char* name;
    uint32_t width;
    std::function<int32_t(CKtByteArray&, uint32_t)> call;
  };
  const std::vector<Accessor> accessors = {
      {"GetUInt16", 2,
       [](CKtByteArray& a, uint32_t pos) {
         // On refusal the output must keep this preset value; 0 is the success code, after which
         // it may change.
         uint16_t v = 0x5A5A;
         const int32_t r = a.GetUInt16(v, pos);
         EXPECT_TRUE(r == 0 || v == 0x5A5A);
         return r;
       }},
      {"GetUInt32", 4,
       [](CKtByteArray& a, uint32_t pos) {
         uint32_t v = 7;
         const int32_t r = a.GetUInt32(v, pos);
         EXPECT_TRUE(r == 0 || v == 7);
         return r;
       }},
      {"GetUInt64", 8,
       [](CKtByteArray& a, uint32_t pos) {
         uint64_t v = 7;
         const int32_t r = a.GetUInt64(v, pos);
         EXPECT_TRUE(r == 0 || v == 7);
         return r;
       }},
      {"GetBool", 1,
       [](CKtByteArray& a, uint32_t pos) {
         bool v = false;
         return a.GetBool(v, pos);
       }},
      {"GetBytes", 3,
       [](CKtByteArray& a, uint32_t pos) {
         uint8_t d[3] = {};
         return a.GetBytes(d, 3, pos);
       }},
      {"SetUInt16", 2, [](CKtByteArray& a, uint32_t pos) { return a.SetUInt16(0x1111, pos); }},
      {"SetUInt32", 4, [](CKtByteArray& a, uint32_t pos) { return a.SetUInt32(0x11111111, pos); }},
      {"SetUInt64", 8,
       [](CKtByteArray& a, uint32_t pos) { return a.SetUInt64(0x1111111111111111ull, pos); }},
      {"SetBool", 1, [](CKtByteArray& a, uint32_t pos) { return a.SetBool(true, pos); }},
      {"SetBytes", 3,
       [](CKtByteArray& a, uint32_t pos) {
         const uint8_t s[3] = {1, 1, 1};
         return a.SetBytes(s, 3, pos);
       }},
  };
  constexpr uint32_t kSize = 16;
  for (const Accessor& accessor : accessors) {
    // The last position where the whole run fits: for a width of 4 in 16 bytes it is 12, and 13
    // must be refused.
    const uint32_t lastFit = kSize - accessor.width;
    // The fourth position makes pos + width exactly 2^32, for example 0xFFFFFFFC + 4, which wraps
    // to 0 in 32 bits and would pass a check made on the sum.
    for (const uint32_t pos :
         {lastFit + 1, kSize, kSize + 5, 0xFFFFFFFFu - accessor.width + 1, 0xFFFFFFFFu}) {
      SCOPED_TRACE(std::string(accessor.name) + " at " + std::to_string(pos));
      // Each position gets a fresh array, so a stray write cannot hide in or spoil the next case.
      CKtByteArray array(kSize);
      array.Fill(0xEE);
      EXPECT_EQ(accessor.call(array, pos), kt::kInvalidRequest);
      EXPECT_EQ(Contents(array), Bytes(kSize, 0xEE));
    }
    SCOPED_TRACE(accessor.name);
    CKtByteArray array(kSize);
    EXPECT_EQ(accessor.call(array, lastFit), kt::kSuccess);
  }
  // On an empty array size - width would wrap to a huge number, so a check made by that
  // subtraction would let the read through.
  CKtByteArray empty(0);
  uint16_t value = 0;
  EXPECT_EQ(empty.GetUInt16(value, 0), kt::kInvalidRequest);
}

// Removing 2 bytes at 1 from 1 2 3 4 5 closes the gap and leaves 1 4 5. A count of 0 succeeds
// inside the array but not at position 5, since the position must name an existing element. The
// two cases with 0xFFFFFFFF have a pos + count that wraps to 0 and 1, and must still be refused.
TEST(CKtByteArray, RemoveAt) {
  const Bytes five = {1, 2, 3, 4, 5};
  struct Case {
    uint32_t pos;
    uint32_t count;
    int32_t result;
    Bytes after;
  };
  const Case cases[] = {
      {1, 2, kt::kSuccess, {1, 4, 5}},
      {0, 5, kt::kSuccess, {}},
      {4, 1, kt::kSuccess, {1, 2, 3, 4}},
      {2, 0, kt::kSuccess, five},
      {5, 0, kt::kInvalidRequest, five},
      {3, 3, kt::kInvalidRequest, five},
      {1, 0xFFFFFFFFu, kt::kInvalidRequest, five},
      {0xFFFFFFFFu, 2, kt::kInvalidRequest, five},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pos) + "," + std::to_string(c.count));
    CKtByteArray array;
    Load(array, five);
    EXPECT_EQ(array.RemoveAt(c.pos, c.count), c.result);
    EXPECT_EQ(Contents(array), c.after);
  }
}

// Digits are lower case and unpadded, so 0x0A reads 0xa, and the separator stands only between
// bytes.
TEST(CKtByteArray, ToHexString) {
  const std::pair<Bytes, std::wstring> cases[] = {
      {{}, L""},
      {{0x10}, L"0x10"},
      {{0x00, 0x0A, 0xFF}, L"0x0, 0xa, 0xff"},
  };
  for (const auto& [bytes, text] : cases) {
    CKtByteArray array;
    Load(array, bytes);
    EXPECT_EQ(array.ToHexString(), text);
  }
}

// Covers odd and even lengths, since with an odd length the middle byte stays in place.
TEST(CKtByteArray, Reverse) {
  const std::pair<Bytes, Bytes> cases[] = {
      {{}, {}},
      {{7}, {7}},
      {{1, 2, 3}, {3, 2, 1}},
      {{1, 2, 3, 4}, {4, 3, 2, 1}},
  };
  for (const auto& [bytes, reversed] : cases) {
    CKtByteArray array;
    Load(array, bytes);
    EXPECT_EQ(array.Reverse(), kt::kSuccess);
    EXPECT_EQ(Contents(array), reversed);
  }
}

TEST(CKtByteArray, CopyAssignmentTakesSizeAndBytes) {
  CKtByteArray source;
  Load(source, {1, 2, 3, 4});
  // Larger than the source and filled with 0xFF, so a size or byte left over from before the
  // assignment would show.
  CKtByteArray target(512);
  target.Fill(0xFF);
  target = source;
  EXPECT_EQ(Contents(target), (Bytes{1, 2, 3, 4}));
  target.SetAt(0, 9);  // the copy has a buffer of its own
  EXPECT_EQ(Contents(source), (Bytes{1, 2, 3, 4}));

  // Self-assignment must not free the buffer it is about to copy from; the 9 set above has to
  // survive.
  CKtByteArray& self = target;
  target = self;
  EXPECT_EQ(Contents(target), (Bytes{9, 2, 3, 4}));

  source.RemoveAt(0, 3);  // only the bytes still in the array are copied
  target = source;
  EXPECT_EQ(Contents(target), (Bytes{4}));
}

// Arrays where one is the beginning of the other are tried both ways round, so comparing only the
// bytes of the left one is not enough.
TEST(CKtByteArray, IsEqual) {
  struct Case {
    Bytes left;
    Bytes right;
    bool equal;
  };
  const Case cases[] = {
      {{}, {}, true},
      {{1, 2, 3}, {1, 2, 3}, true},
      {{1, 2, 3}, {1, 2, 4}, false},
      {{1, 2}, {1, 2, 3}, false},
      {{1, 2, 3}, {1, 2}, false},
  };
  for (const Case& c : cases) {
    CKtByteArray left;
    CKtByteArray right;
    Load(left, c.left);
    Load(right, c.right);
    EXPECT_EQ(left.IsEqual(right), c.equal);
    EXPECT_EQ(left != right, !c.equal);
  }
}

}  // namespace
