// A card image file stays sparse: the zeros a run writes (the FAT bodies, the empty stretches of
// the extra image) become holes, and the card reads exactly as if they had been written. The
// reference for "as if written" is the same run on a loop device over a copy of the image: a
// block device is written byte for byte.
#ifdef __linux__

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "EndToEndFixture.h"
#include "LoopDevice.h"

namespace {

constexpr uint64_t kMiB = 1 << 20;

// The bytes the file system holds for the file.
uint64_t Allocated(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(0, ::stat(path.c_str(), &st)) << path;
  return static_cast<uint64_t>(st.st_blocks) * 512;
}

class SparseImage : public EndToEndTest {
 protected:
  // An ext3 image of 32 MiB holding 6 MiB of random bytes: most of it unused, zeros or holes.
  std::string Extra() {
    const std::string root = Path("root");
    std::filesystem::create_directories(root);
    EXPECT_EQ(0, RunTool("head -c 6M /dev/urandom > " + ShellQuote(root + "/data.bin")).status);
    const std::string extra = Path("extra.img");
    EXPECT_EQ(
        0, RunTool("mke2fs -q -F -t ext3 -d " + ShellQuote(root) + " " + ShellQuote(extra) + " 32M")
               .status);
    return extra;
  }

  // The same run on a copy of `card` attached to a loop device; the copy, afterwards.
  std::string OnLoopDevice(const std::string& card, std::vector<std::string> options) {
    const std::string copy = Path("reference.img");
    EXPECT_EQ(0, RunTool("cp --sparse=always " + ShellQuote(card) + " " + ShellQuote(copy)).status);
    LoopDevice loop(copy);
    options.insert(options.end(), {"-d", loop.Path()});
    const CommandResult run = e2e::RunCardPrep(options);
    EXPECT_EQ(0, run.status) << run.output;
    return copy;
  }
};

// A new image made by -size: the run's zeros land in holes and are skipped.
TEST_F(SparseImage, ANewImageHoldsLittleMoreThanTheFirmwareAndTheExtraImagesData) {
  if (const std::string why = LoopDevice::Unavailable(); !why.empty()) {
    GTEST_SKIP() << why;
  }
  const std::string firmware = Firmware("fw.sb", 2 * kMiB);
  const std::string extra = Extra();
  const std::string card = Path("card.img");
  const std::vector<std::string> options = {"-a", "-f", firmware, "-e", extra};
  std::vector<std::string> run = options;
  run.insert(run.end(), {"-d", card, "-size", "1G"});
  const CommandResult made = e2e::RunCardPrep(run);
  ASSERT_EQ(0, made.status) << made.output;

  EXPECT_LE(Allocated(card), 2 * kMiB + Allocated(extra) + 4 * kMiB);
  const std::string fresh = Path("fresh.img");
  ASSERT_EQ(0, RunTool("truncate -s 1G " + ShellQuote(fresh)).status);
  const std::string reference = OnLoopDevice(fresh, options);
  EXPECT_EQ(0, RunTool("cmp " + ShellQuote(card) + " " + ShellQuote(reference)).status)
      << "the sparse image reads otherwise than the card written byte for byte";
  const std::vector<e2e::TableEntry> table = e2e::ReadTable(card);
  ASSERT_EQ(3u, table.size());
  EXPECT_EQ("", e2e::CheckFatVolume(card, table[0].start, table[0].size, "WinCE_1"));
  EXPECT_EQ("", e2e::CheckExt3(card, table[2].start, table[2].size));
}

// An image full of old data: the zeros punch it out, and it ends with the bytes a card written
// byte for byte ends with.
TEST_F(SparseImage, AnImageFullOfDataEndsWithTheBytesOfACardWrittenInFull) {
  if (const std::string why = LoopDevice::Unavailable(); !why.empty()) {
    GTEST_SKIP() << why;
  }
  const std::string firmware = Firmware("fw.sb", 300000);
  const std::string extra = Extra();
  const std::string card = Path("card.img");
  ASSERT_EQ(0, RunTool("head -c 128M /dev/zero | tr '\\0' '\\245' > " + ShellQuote(card)).status);
  const std::vector<std::string> options = {"-a", "-f", firmware, "-e", extra};
  const std::string reference = OnLoopDevice(card, options);

  std::vector<std::string> run = options;
  run.insert(run.end(), {"-d", card});
  const CommandResult made = e2e::RunCardPrep(run);
  ASSERT_EQ(0, made.status) << made.output;
  EXPECT_EQ(0, RunTool("cmp " + ShellQuote(card) + " " + ShellQuote(reference)).status)
      << "the punched image reads otherwise than the card written byte for byte";
  EXPECT_LT(Allocated(card) + 16 * kMiB, Allocated(reference))
      << "the zeros of the FAT partition and of the extra image were written as data";
  EXPECT_EQ(uint64_t{128} << 20, std::filesystem::file_size(card));
}

}  // namespace

#endif  // __linux__
