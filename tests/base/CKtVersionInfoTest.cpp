/*
 * Checks the text, comparison and copying of a three-part version number that also carries a name.
 * MakeVersion builds each sample through the setters; the name takes part in copying but not in
 * equality.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "CKtVersionInfo.h"

namespace {

CKtVersionInfo MakeVersion(uint16_t major, uint16_t minor, uint16_t revision,
                           const char* name = "CKtVersionInfo") {
  CKtVersionInfo version(name);
  version.SetMajor(major);
  version.SetMinor(minor);
  version.SetRevision(revision);
  return version;
}

// Three digits are a minimum, not a limit: 1000 and 65535 appear in full.
TEST(CKtVersionInfo, ToStringPadsEachPartToThreeDigits) {
  struct Case {
    uint16_t major, minor, revision;
    std::wstring text;
  };
  const Case cases[] = {
      {0, 0, 0, L"000.000.000"},
      {1, 2, 3, L"001.002.003"},
      {1000, 5, 65535, L"1000.005.65535"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MakeVersion(c.major, c.minor, c.revision).ToString(), c.text);
  }
  EXPECT_EQ(CKtVersionInfo().ToString(), L"000.000.000");
}

TEST(CKtVersionInfo, EqualityComparesTheThreePartsOnly) {
  const CKtVersionInfo base = MakeVersion(1, 2, 3);
  EXPECT_TRUE(base.IsEqual(MakeVersion(1, 2, 3, "other name")));
  // Each sample differs from the base in exactly one part, so a comparison that skipped a part
  // would fail here.
  for (const CKtVersionInfo& other :
       {MakeVersion(1, 2, 4), MakeVersion(1, 3, 3), MakeVersion(2, 2, 3)}) {
    EXPECT_FALSE(base.IsEqual(other));
    EXPECT_TRUE(base != other);
  }
}

TEST(CKtVersionInfo, CopiesKeepPartsAndName) {
  const CKtVersionInfo original = MakeVersion(4, 5, 6, "named");
  const CKtVersionInfo copy(original);  // NOLINT(performance-unnecessary-copy-initialization)
  CKtVersionInfo assigned;
  assigned = original;
  // The cast gives both pointers the same const type, which the braced list needs to deduce its
  // element type.
  for (const CKtVersionInfo* version : {&copy, static_cast<const CKtVersionInfo*>(&assigned)}) {
    EXPECT_EQ(version->ToString(), L"004.005.006");
    EXPECT_EQ(version->GetName(), "named");
    EXPECT_TRUE(version->IsEqual(original));
  }
}

}  // namespace
