// The extra image written onto a card through the engine's copy: the file rounded up to whole
// chunks, in pieces, with progress; refusals before the first write; failures while streaming.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "CKtExtraComponent.h"
#include "CodeOf.h"
#include "KtImageCopy.h"
#include "MemoryBlockDevice.h"
#include "RecordingSink.h"
#include "TempDir.h"
#include "kt_error.h"

namespace {

constexpr uint32_t kFirst = 100;  // first block of the extra region in these tests
constexpr uint8_t kUntouched = 0xCC;

std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) {
    v[i] = static_cast<uint8_t>(i % 251 + 1);  // never 0
  }
  return v;
}

// A card whose extra region (and what follows it) holds a marker, so that written zeros and
// untouched bytes can be told apart.
void Mark(MemoryBlockDevice& card, uint64_t markedBytes) {
  card.SetBytes(static_cast<uint64_t>(kFirst) * card.GetBlockSize(),
                std::vector<uint8_t>(markedBytes, kUntouched));
}

struct WriteCase {
  const char* name;
  uint64_t fileSize;
  uint32_t blockSize;
  std::vector<uint32_t> pieces;    // blocks per device write, in order
  std::vector<uint32_t> percents;  // the progress shown
};

class ExtraWrite : public testing::TestWithParam<WriteCase> {};

// The card receives the file rounded up to whole 4096-byte chunks, zeros past its end, in
// pieces of at most 1 MiB; nothing beyond the last chunk is touched.
TEST_P(ExtraWrite, WritesTheFileRoundedUpToChunksWithZeros) {
  const WriteCase& c = GetParam();
  TempDir dir;
  const std::vector<uint8_t> content = Pattern(c.fileSize);
  CKtExtraComponent extra(dir.WriteFile("rootfs.ext3", content), "CKtExtraComponent");
  KtImageCopy copy;
  const uint64_t written = (c.fileSize + 4095) / 4096 * 4096;
  MemoryBlockDevice card(c.blockSize, 8192);
  Mark(card, written + 4096);

  RecordingSink output;
  card.SetOutput(output);
  extra.WriteTo(kFirst, card, copy);
  EXPECT_EQ(c.percents, output.Percents());
  EXPECT_TRUE(output.text.empty());
  for (const KtOutputSink::Progress& p : output.progress) {
    EXPECT_EQ(c.fileSize, p.totalBytes) << "the file's bytes, not the padded chunks";
  }

  uint32_t at = kFirst;
  ASSERT_EQ(c.pieces.size(), card.GetWriteLog().size());
  for (size_t i = 0; i < c.pieces.size(); ++i) {
    EXPECT_EQ(at, card.GetWriteLog()[i].first) << i;
    EXPECT_EQ(c.pieces[i], card.GetWriteLog()[i].count) << i;
    at += c.pieces[i];
  }
  std::vector<uint8_t> expected = content;
  expected.resize(written, 0);
  expected.resize(written + 4096, kUntouched);
  EXPECT_EQ(expected, card.GetBytes(static_cast<uint64_t>(kFirst) * c.blockSize, written + 4096));
}

INSTANTIATE_TEST_SUITE_P(
    ExtraImageCopy, ExtraWrite,
    testing::Values(
        WriteCase{"Empty", 0, 512, {}, {}}, WriteCase{"LessThanOneBlock", 100, 512, {8}, {100}},
        WriteCase{"LastChunkPartial", 5000, 512, {16}, {100}},
        WriteCase{"WholeChunks", 8192, 512, {16}, {100}},
        WriteCase{"TwoKiBBlocks", 5000, 2048, {4}, {100}},
        // The second piece's bytes past the end must not be the first piece's.
        WriteCase{"PieceAndAPartialChunk", 0x100000 + 5000, 512, {2048, 16}, {99, 100}},
        WriteCase{"ThreePieces", 0x300000, 4096, {256, 256, 256}, {33, 66, 100}},
        WriteCase{"PieceAndAPartialChunkLargeBlocks", 0x100000 + 5000, 4096, {256, 2}, {99, 100}}),
    [](const testing::TestParamInfo<WriteCase>& param) { return std::string(param.param.name); });

// Block sizes whose chunks would leave bytes unwritten, or divide by zero, are refused
// before anything is written.
TEST(ExtraImageCopy, BlockSizeThatDoesNotDivideTheChunkIsRefused) {
  TempDir dir;
  CKtExtraComponent extra(dir.WriteFile("rootfs.ext3", Pattern(5000)), "CKtExtraComponent");
  KtImageCopy copy;
  for (uint32_t blockSize : {0u, 3000u, 8192u}) {
    SCOPED_TRACE(blockSize);
    MemoryBlockDevice card(blockSize, 1024);
    EXPECT_THROW(extra.WriteTo(kFirst, card, copy), std::runtime_error);
    EXPECT_EQ(0u, card.GetCounters().writeCalls);
  }
}

TEST(ExtraImageCopy, FileGoneAtWritingTimeIsAFailureThatWritesNothing) {
  TempDir dir;
  const std::string path = dir.WriteFile("rootfs.ext3", Pattern(5000));
  CKtExtraComponent extra(path, "CKtExtraComponent");
  KtImageCopy copy;
  std::filesystem::remove(path);
  MemoryBlockDevice card(512, 1024);
  RecordingSink output;
  card.SetOutput(output);
  EXPECT_EQ(kt::kFailedOpenFile, CodeOf([&] { extra.WriteTo(kFirst, card, copy); }));
  EXPECT_EQ("Open file " + path + " failure\n", output.warnings);
  EXPECT_EQ(output.warnings, output.text);
  EXPECT_TRUE(output.progress.empty());
  EXPECT_EQ(0u, card.GetCounters().writeCalls);
}

// A file that changed since it was measured no longer fits the region planned for it.
TEST(ExtraImageCopy, FileResizedSinceMeasuredIsRefusedBeforeWriting) {
  TempDir dir;
  for (uint64_t newSize : {4000ull, 0ull, 0x200000ull}) {
    SCOPED_TRACE(newSize);
    const std::string path = dir.WriteFile("rootfs.ext3", Pattern(5000));
    CKtExtraComponent extra(path, "CKtExtraComponent");
    KtImageCopy copy;
    std::filesystem::resize_file(path, newSize);
    MemoryBlockDevice card(512, 8192);
    EXPECT_EQ(-12, CodeOf([&] { extra.WriteTo(kFirst, card, copy); }));
    EXPECT_EQ(0u, card.GetCounters().writeCalls);
  }
}

// Cuts the image file short when the first piece reaches the card, as a failing or shrinking
// source would mid-stream.
// A card with room for the whole image (16 MiB), so that the only thing that can end the copy
// is the read of the file cut short at the first write, however far ahead the reader got.
class TruncatingCard : public MemoryBlockDevice {
 public:
  using MemoryBlockDevice::WriteBlocks;
  TruncatingCard(std::string path, uint64_t newSize)
      : MemoryBlockDevice(512, 32768), path_(std::move(path)), newSize_(newSize) {}
  void WriteBlocks(uint32_t first, uint32_t count, const uint8_t* data) override {
    std::filesystem::resize_file(path_, newSize_);
    MemoryBlockDevice::WriteBlocks(first, count, data);
  }

 private:
  std::string path_;
  uint64_t newSize_;
};

TEST(ExtraImageCopy, ReadErrorWhileStreamingEndsTheRun) {
  TempDir dir;
  // Longer than the reader ahead of the writer holds, so that it meets the cut.
  const std::string path = dir.WriteFile("rootfs.ext3", Pattern(0x800000));
  CKtExtraComponent extra(path, "CKtExtraComponent");
  KtImageCopy copy;
  TruncatingCard card(path, 0x180000);
  EXPECT_EQ(-12, CodeOf([&] { extra.WriteTo(kFirst, card, copy); }));
  // What was read before the cut may be written; what was never there is not.
  EXPECT_LT(card.GetCounters().writeCalls, 8u);
}

TEST(ExtraImageCopy, DeviceWriteFailurePassesThrough) {
  TempDir dir;
  CKtExtraComponent extra(dir.WriteFile("rootfs.ext3", Pattern(0x200000)), "CKtExtraComponent");
  KtImageCopy copy;
  MemoryBlockDevice card(512, 8192);
  card.FailWriteCall(2);
  RecordingSink output;
  card.SetOutput(output);
  EXPECT_EQ(-37, CodeOf([&] { extra.WriteTo(kFirst, card, copy); }));
  EXPECT_EQ(std::vector<uint32_t>{50}, output.Percents());
  EXPECT_TRUE(card.IsBlockNonZero(kFirst + 2047));
  EXPECT_FALSE(card.IsBlockNonZero(kFirst + 2048));
}

}  // namespace
