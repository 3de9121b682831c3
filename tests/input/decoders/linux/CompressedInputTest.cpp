// Compressed inputs made with the real tools, in the shapes they take in the wild: each gives the
// original bytes, and its exact size before any of them is streamed.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "KtDeviceTexts.h"
#include "KtInputFile.h"
#include "KtInterruption.h"
#include "StreamBytes.h"
#include "ToolFiles.h"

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
  // A skippable zstd frame with 4 bytes of its own (magic 0x184D2A50, size 4).
  const std::string skippable = R"(printf '\120\052\115\030\004\000\000\000abcd')";
  const struct {
    const char* label;
    std::string make;  // makes the file f from the original(s)
    const char* original;
    KtInputFormat format;
    bool checked;  // the size needed a decoding pass
  } cases[] = {
      {"plain", "cp ab f", "ab", KtInputFormat::kPlain, false},
      {"plain, empty", "cp empty f", "empty", KtInputFormat::kPlain, false},
      {"gzip", "gzip -c ab > f", "ab", KtInputFormat::kGzip, true},
      {"gzip members", "gzip -c a > f && gzip -9 -c b >> f", "ab", KtInputFormat::kGzip, true},
      {"gzip zero padding", "gzip -c ab > f && head -c 1000 /dev/zero >> f", "ab",
       KtInputFormat::kGzip, true},
      {"gzip of nothing", "gzip -c empty > f", "empty", KtInputFormat::kGzip, true},
      {"xz", "xz -c ab > f", "ab", KtInputFormat::kXz, false},
      {"xz streams and padding",
       "xz -c a > f && head -c 4 /dev/zero >> f && xz -1 -c --check=crc32 b >> f && "
       "head -c 8 /dev/zero >> f",
       "ab", KtInputFormat::kXz, false},
      {"xz blocks, sha256", "xz -c --check=sha256 --block-size=64KiB ab > f", "ab",
       KtInputFormat::kXz, false},
      {"xz of nothing", "xz -c empty > f", "empty", KtInputFormat::kXz, false},
      {"zstd", "zstd -q -c ab > f", "ab", KtInputFormat::kZstd, false},
      {"zstd frames, skippable ones among them",
       skippable + " > f && zstd -q -c a >> f && " + skippable + " >> f && zstd -q -c b >> f", "ab",
       KtInputFormat::kZstd, false},
      {"zstd, no content size", "zstd -q -c --no-content-size ab > f", "ab", KtInputFormat::kZstd,
       true},
      {"zstd, one frame from a pipe", "zstd -q -c a > f && cat b | zstd -q -c >> f", "ab",
       KtInputFormat::kZstd, true},
      {"zstd of nothing", "zstd -q -c empty > f", "empty", KtInputFormat::kZstd, false},
      {"bzip2", "bzip2 -c ab > f", "ab", KtInputFormat::kBzip2, true},
      {"bzip2 blocks", "bzip2 -1 -c ab > f", "ab", KtInputFormat::kBzip2, true},
      {"bzip2 streams", "bzip2 -c a > f && bzip2 -c b >> f", "ab", KtInputFormat::kBzip2, true},
      {"bzip2 of nothing", "bzip2 -c empty > f", "empty", KtInputFormat::kBzip2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ToolFiles files;
    files.Run(c.make);
    const std::vector<uint8_t> original = files.Bytes(c.original);
    std::unique_ptr<KtInputFile> file = KtInputFile::Open(files.Path("f"));
    EXPECT_EQ(c.format, file->Format());
    EXPECT_EQ(original.size(), file->UncompressedSize());
    EXPECT_EQ(c.checked, file->Checked());
    ExpectTwoStreamsGive(*file, original);
  }
}

// The size pass may decode gigabytes before the first write: Ctrl-C ends it there, with the line
// of a run interrupted before writing.
TEST(CompressedInput, AnInterruptionEndsTheSizePass) {
  ToolFiles files;
  files.Run("gzip -c ab > f");
  std::unique_ptr<KtInputFile> file = KtInputFile::Open(files.Path("f"));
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
  EXPECT_EQ(files.Bytes("ab").size(), file->UncompressedSize()) << "a later run's pass";
}

}  // namespace
