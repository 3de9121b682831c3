/*
 * Loads firmware files of chosen sizes and contents through CKtFwComponent and checks the error
 * code, the data held, the block counts and the two versions read from the header. Each test
 * writes its own file, or finds one on the system, and loads it in the constructor, so the error
 * code is what tells whether the data can be used. A failed load must leave an empty data array,
 * not a null one, which ExpectNoData checks for the failing cases.
 */
#include "CKtFwComponent.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TempDir.h"

namespace {

// Neighbouring bytes differ (1, 14, 27 and so on) and the sequence repeats only after 256 bytes,
// so most shifted or lost bytes show up in a comparison.
std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) {
    v[i] = static_cast<uint8_t>(i * 13 + 1);
  }
  return v;
}

std::vector<uint8_t> Bytes(CKtByteArray* data) {
  return std::vector<uint8_t>(data->Data(), data->Data() + data->GetSize());
}

// The ASSERT comes before the pointer is used; when it fails it leaves this helper, and the
// calling test goes on.
void ExpectNoData(CKtFwComponent& fw) {
  EXPECT_EQ(0u, fw.GetSizeInBytes());
  EXPECT_EQ(0u, fw.GetSizeInBlocks(512));
  ASSERT_NE(nullptr, fw.GetData());
  EXPECT_EQ(0u, fw.GetData()->GetSize());
}

TEST(FwComponent, LoadsFilesOfAtLeastAHeaderAndCountsBlocks) {
  struct Case {
    size_t size;
    int32_t error;
    uint64_t blocks512;
  } cases[] = {{0, -12, 0}, {63, -12, 0}, {64, 0, 1}, {1000, 0, 2}, {1024, 0, 2}, {1025, 0, 3}};
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const std::vector<uint8_t> content = Pattern(c.size);
    CKtFwComponent fw(dir.WriteFile("fw.sb", content), "CKtFwComponent");
    EXPECT_EQ(c.error, fw.GetErrorCode());
    EXPECT_EQ(c.blocks512, fw.GetSizeInBlocks(512));
    EXPECT_EQ(0u, fw.GetSizeInBlocks(0));
    if (c.error == 0) {
      EXPECT_EQ(c.size, fw.GetSizeInBytes());
      EXPECT_EQ(content, Bytes(fw.GetData()));
    } else {
      ExpectNoData(fw);
    }
  }
}

TEST(FwComponent, FileThatCannotBeOpenedFailsWithOpenError) {
  TempDir dir;
  const std::string names[] = {"", dir.File("missing.sb"), dir.Path().string()};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    CKtFwComponent fw(name, "CKtFwComponent");
    EXPECT_EQ(-11, fw.GetErrorCode());
    ExpectNoData(fw);
    CKtVersionInfo version;
    fw.GetFirstVersion(version);
    // A component without data still gives a version that prints as zeros.
    EXPECT_EQ(L"000.000.000", version.ToString());
    std::string fileName = "x";
    fw.GetFileName(fileName);
    EXPECT_EQ(name, fileName);
  }
}

// Each part is 16 bits at the start of a 4-byte slot: 36, 40 and 44 for the first version, 48, 52
// and 56 for the second. Bytes 0x10, 0x27 make 0x2710, printed as 10000; shorter numbers are
// padded to three digits.
TEST(FwComponent, VersionsComeFromLittleEndianSlotsOfTheHeader) {
  struct Case {
    std::vector<std::pair<uint32_t, uint8_t>> bytes;  // offset, value; the rest is 0xFF noise
    std::wstring first;
    std::wstring second;
  } cases[] = {
      {{{36, 1},
        {37, 0},
        {40, 2},
        {41, 0},
        {44, 3},
        {45, 0},
        {48, 0},
        {49, 0},
        {52, 0},
        {53, 0},
        {56, 0},
        {57, 0}},
       L"001.002.003",
       L"000.000.000"},
      {{{36, 0},
        {37, 1},
        {40, 0},
        {41, 0},
        {44, 0},
        {45, 0},
        {48, 9},
        {49, 0},
        {52, 0x10},
        {53, 0x27},
        {56, 0xFF},
        {57, 0xFF}},
       L"256.000.000",
       L"009.10000.65535"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    // Reading a slot as 32 bits would take in the 0xFF bytes and give a wrong number. 100 bytes is
    // also enough for the file to load.
    std::vector<uint8_t> header(100, 0xFF);  // bytes 38, 42, 46, 50, 54, 58 stay noise
    for (const auto& [offset, value] : c.bytes) {
      header[offset] = value;
    }
    CKtFwComponent fw(dir.WriteFile("fw.sb", header), "CKtFwComponent");
    ASSERT_EQ(0, fw.GetErrorCode());
    CKtVersionInfo first;
    CKtVersionInfo second;
    EXPECT_EQ(0, fw.GetFirstVersion(first));
    EXPECT_EQ(0, fw.GetSecondVersion(second));
    EXPECT_EQ(c.first, first.ToString());
    EXPECT_EQ(c.second, second.ToString());
  }
}

// A firmware of 2 GiB is no firmware: refused before any memory is taken for it.
TEST(FwComponent, FilesOf2GiBOrMoreAreRefused) {
  TempDir dir;
  const std::string path = dir.WriteFile("huge.sb", Pattern(64));
  // The file is exactly at the limit, so the limit itself is already refused. Its first 64 bytes
  // would load on their own, which leaves the size as the reason for the error.
  std::filesystem::resize_file(path, CKtFwComponent::kSizeLimit);  // sparse
  CKtFwComponent fw(path, "CKtFwComponent");
  EXPECT_EQ(-12, fw.GetErrorCode());
  ExpectNoData(fw);
}

// A file that reports more bytes than a read delivers (a kernel attribute file: its size is a
// page, its contents shorter) must not load with undefined bytes.
TEST(FwComponent, ReadThatStopsShortFails) {
  std::string path;
  for (const char* candidate : {"/sys/kernel/cgroup/features", "/sys/devices/system/cpu/modalias",
                                "/sys/devices/system/cpu/cpu0/uevent"}) {
    std::ifstream in(candidate, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    struct stat st {};
    // At least 64 bytes must be readable, or the load could fail with the same -12 merely for
    // being shorter than a header. A candidate that does not exist reads as empty and is passed
    // over here.
    if (content.size() >= 64 && stat(candidate, &st) == 0 &&
        static_cast<size_t>(st.st_size) > content.size()) {
      path = candidate;
      break;
    }
  }
  if (path.empty()) {
    GTEST_SKIP() << "no file here reports more bytes than it holds";
  }
  CKtFwComponent fw(path, "CKtFwComponent");
  EXPECT_EQ(-12, fw.GetErrorCode());
  ExpectNoData(fw);
}

// The engine strips a prefix of the data in place; the sizes follow.
TEST(FwComponent, SizesFollowTheDataWhenItIsShortened) {
  TempDir dir;
  CKtFwComponent fw(dir.WriteFile("fw.sb", Pattern(1025)), "CKtFwComponent");
  ASSERT_EQ(0, fw.GetErrorCode());
  // Removing 513 of 1025 bytes leaves 512, so the count drops from 3 blocks to 1. Sizes remembered
  // from the load would still give the old values.
  ASSERT_EQ(0, fw.GetData()->RemoveAt(0, 513));
  EXPECT_EQ(512u, fw.GetSizeInBytes());
  EXPECT_EQ(1u, fw.GetSizeInBlocks(512));
}

}  // namespace
