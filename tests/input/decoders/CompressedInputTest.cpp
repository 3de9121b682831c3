// Compressed inputs made with the real tools, in the shapes they take in the wild (the build makes
// them: make_fixtures.py): each gives the original bytes, and its exact size before any of them
// is streamed.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "InputFixtures.h"
#include "KtDeviceTexts.h"
#include "KtInputFile.h"
#include "KtInterruption.h"
#include "StreamBytes.h"

namespace {

// Reads two streams of the same file in turn, a piece of each at a time, that do not share a
// piece size either: each must keep its own place in the file and in the data.
void ExpectTwoStreamsGive(KtInputFile& file, const std::vector<uint8_t>& expected) {
  std::unique_ptr<KtInputStream> one = file.OpenStream();
  std::unique_ptr<KtInputStream> two = file.OpenStream();
  std::vector<uint8_t> first;
  std::vector<uint8_t> second;
  std::vector<uint8_t> piece(100000);
  bool more = true;
  while (more) {
    const size_t a = one->Read(piece.data(), 100000);
    first.insert(first.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(a));
    const size_t b = two->Read(piece.data(), 77777);
    second.insert(second.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(b));
    more = a > 0 || b > 0;
  }
  EXPECT_TRUE(first == expected) << "first stream: " << first.size() << " bytes";
  EXPECT_TRUE(second == expected) << "second stream: " << second.size() << " bytes";
  EXPECT_EQ(0u, one->Read(piece.data(), piece.size())) << "more data after the end";
}

TEST(CompressedInput, EachShapeGivesTheOriginalBytesAndSize) {
  const struct {
    const char* file;  // made by make_fixtures.py
    const char* original;
    KtInputFormat format;
    bool checked;  // the size needed a decoding pass
  } cases[] = {
      {"ab", "ab", KtInputFormat::kPlain, false},
      {"empty", "empty", KtInputFormat::kPlain, false},
      {"ab.gz", "ab", KtInputFormat::kGzip, true},
      {"members.gz", "ab", KtInputFormat::kGzip, true},
      {"zero-padded.gz", "ab", KtInputFormat::kGzip, true},
      {"empty.gz", "empty", KtInputFormat::kGzip, true},
      {"ab.xz", "ab", KtInputFormat::kXz, false},
      {"streams.xz", "ab", KtInputFormat::kXz, false},  // with stream padding between and after
      {"blocks-sha256.xz", "ab", KtInputFormat::kXz, false},
      {"empty.xz", "empty", KtInputFormat::kXz, false},
      {"ab.zst", "ab", KtInputFormat::kZstd, false},
      {"frames.zst", "ab", KtInputFormat::kZstd, false},  // skippable frames among them
      {"no-content-size.zst", "ab", KtInputFormat::kZstd, true},
      {"piped-frame.zst", "ab", KtInputFormat::kZstd, true},  // one frame from a pipe
      {"empty.zst", "empty", KtInputFormat::kZstd, false},
      {"ab.bz2", "ab", KtInputFormat::kBzip2, true},
      {"blocks.bz2", "ab", KtInputFormat::kBzip2, true},
      {"streams.bz2", "ab", KtInputFormat::kBzip2, true},
      {"empty.bz2", "empty", KtInputFormat::kBzip2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::vector<uint8_t> original = input_fixtures::Bytes(c.original);
    std::unique_ptr<KtInputFile> file = KtInputFile::Open(input_fixtures::Path(c.file));
    EXPECT_EQ(c.format, file->Format());
    EXPECT_EQ(original.size(), file->UncompressedSize());
    EXPECT_EQ(c.checked, file->Checked());
    ExpectTwoStreamsGive(*file, original);
  }
}

// The size pass may decode gigabytes before the first write: Ctrl-C ends it there, with the line
// of a run interrupted before writing.
TEST(CompressedInput, AnInterruptionEndsTheSizePass) {
  std::unique_ptr<KtInputFile> file = KtInputFile::Open(input_fixtures::Path("ab.gz"));
  {
    struct Interrupted {
      Interrupted() { kt::interruption::Request(); }
      ~Interrupted() { kt::interruption::Clear(); }
    } interrupted;
    try {
      file->UncompressedSize();
      ADD_FAILURE() << "the pass went on";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(kt::text::kInterruptedBeforeWriting, error.what());
    }
  }
  EXPECT_FALSE(file->Checked());
  EXPECT_EQ(input_fixtures::Bytes("ab").size(), file->UncompressedSize()) << "a later run's pass";
}

}  // namespace
