// The extra image as measured: its size in 64 bits, and a file that cannot be opened.
#include "CKtExtraComponent.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TempDir.h"

namespace {

// The padded size is the file size plus 1 MiB, and block counts round that up: 5000 gives 1053576,
// which is 2057.8 blocks of 512, so 2058. The 5 GiB case would shrink to 1 GiB if the size passed
// through 32 bits.
TEST(ExtraComponent, MeasuresTheFileIn64Bits) {
  struct Case {
    uint64_t size;
    uint64_t padded;
    uint64_t blocks512;
    uint64_t blocks4096;
  } cases[] = {
      {0, 0x100000, 2048, 256},
      {5000, 1053576, 2058, 258},
      {0x140000000ull, 0x140100000ull, 0xA00800, 0x140100},  // 5 GiB, sparse
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string path = dir.WriteFile("rootfs.ext3", {});
    std::filesystem::resize_file(path, c.size);
    CKtExtraComponent extra(path, "CKtExtraComponent");
    EXPECT_EQ(0, extra.GetErrorCode());
    EXPECT_EQ(c.size, extra.GetSize());
    EXPECT_EQ(c.padded, extra.GetPaddedSize());
    EXPECT_EQ(c.blocks512, extra.GetSizeInBlocks(512));
    EXPECT_EQ(c.blocks4096, extra.GetSizeInBlocks(4096));
    // A block size of zero gives zero blocks instead of a division by zero.
    EXPECT_EQ(0u, extra.GetSizeInBlocks(0));
  }
}

// An empty name, a missing file and a directory all give -11. The padding still counts, so the
// padded size is 1 MiB, not zero.
TEST(ExtraComponent, FileThatCannotBeOpenedMeasuresZero) {
  TempDir dir;
  for (const std::string& name : {std::string(), dir.File("missing.img"), dir.Path().string()}) {
    SCOPED_TRACE(name);
    CKtExtraComponent extra(name, "CKtExtraComponent");
    EXPECT_EQ(-11, extra.GetErrorCode());
    EXPECT_EQ(0u, extra.GetSize());
    EXPECT_EQ(0x100000u, extra.GetPaddedSize());
    EXPECT_EQ(2048u, extra.GetSizeInBlocks(512));
    std::string fileName = "x";
    extra.GetFileName(fileName);
    EXPECT_EQ(name, fileName);
  }
}

}  // namespace
