// Damaged, cut and hostile compressed inputs (copies of the files the build made with the real
// tools, damaged here): each ends with one line naming the file and what is wrong, from the size
// already where the size reads the damaged bytes, else from the stream.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "InputFixtures.h"
#include "KtInputError.h"
#include "KtInputFile.h"
#include "KtMemorySource.h"
#include "StreamBytes.h"
#include "TempDir.h"
#include "XzEdits.h"

namespace {

using Bytes = std::vector<uint8_t>;
using xz_edits::Le32;
using xz_edits::PutLe32;
using xz_edits::Reseal;

// An xz stream footer (12 bytes: CRC32, backward size, flags, "YZ") claiming an index of 16 GiB,
// more than the file holds.
void HugeBackwardSize(Bytes& xz) {
  const size_t footer = xz.size() - 12;
  PutLe32(xz, footer + 4, 0xFFFFFFFF);
  Reseal(xz, footer + 4, 6, footer);
}

// The index of an xz stream replaced by one that counts 2^56 blocks (a 16-byte index: the
// indicator, the count, padding, CRC32), the footer made to point at it.
void HugeRecordCount(Bytes& xz) {
  Bytes index = {0x00, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01, 0, 0, 0, 0, 0, 0, 0};
  Reseal(index, 0, 12, 12);
  xz_edits::ReplaceIndex(xz, index);
}

// The LZMA2 dictionary of the first block (a one-block file as xz writes it: the block header
// at 12, its filter's property byte at 16) made 1 GiB.
void HugeDictionary(Bytes& xz) {
  ASSERT_EQ(0x21, xz[14]) << "not the LZMA2 filter where expected";
  xz[16] = 36;
  Reseal(xz, 12, 8, 20);
}

std::function<void(Bytes&)> Flip(size_t at) {
  return [at](Bytes& bytes) { bytes[at] ^= 0x55; };
}
std::function<void(Bytes&)> Cut(size_t count) {
  return [count](Bytes& bytes) { bytes.resize(bytes.size() - count); };
}
std::function<void(Bytes&)> Append(const std::string& text) {
  return [text](Bytes& bytes) { bytes.insert(bytes.end(), text.begin(), text.end()); };
}

struct BrokenCase {
  const char* label;
  const char* file;  // the original ab as make_fixtures.py made it
  std::function<void(Bytes&)> damage;
  const char* sizeLine;  // what the size raises; "" when it is found without the damaged bytes
  const char* streamLine;
};

void ExpectBroken(const BrokenCase& c) {
  SCOPED_TRACE(c.label);
  Bytes bytes = input_fixtures::Bytes(c.file);
  c.damage(bytes);
  TempDir dir;
  const std::string name = dir.WriteFile(c.file, bytes);
  std::unique_ptr<KtInputFile> file = KtInputFile::Open(name);
  if (*c.sizeLine == '\0') {
    EXPECT_EQ(input_fixtures::Bytes("ab").size(), file->UncompressedSize());
    EXPECT_FALSE(file->Checked());
  } else {
    xz_edits::ExpectInputError(name + ": " + c.sizeLine, [&] { file->UncompressedSize(); });
  }
  xz_edits::ExpectInputError(name + ": " + c.streamLine,
                             [&] { ReadAll(*file->OpenStream(), 65536); });
}

TEST(BrokenInput, DamagedOrCutDataEndsWithItsLine) {
  const BrokenCase cases[] = {
      {"gzip, a byte changed", "ab.gz", Flip(300000), "gzip data is corrupt",
       "gzip data is corrupt"},
      {"gzip, CRC changed", "ab.gz", [](Bytes& b) { b[b.size() - 8] ^= 1; }, "gzip data is corrupt",
       "gzip data is corrupt"},
      {"gzip, cut", "ab.gz", Cut(400000), "gzip data is truncated", "gzip data is truncated"},
      {"gzip, last byte cut", "ab.gz", Cut(1), "gzip data is truncated", "gzip data is truncated"},
      {"gzip, garbage after", "ab.gz", Append("trailing garbage"), "gzip data is corrupt",
       "gzip data is corrupt"},
      {"gzip, garbage after zeros", "ab.gz", Append(std::string(8, '\0') + "x"),
       "gzip data is corrupt", "gzip data is corrupt"},
      {"xz, a byte changed", "ab.xz", Flip(300000), "", "xz data is corrupt"},
      {"xz, cut", "ab.xz", Cut(400000), "xz data is truncated", "xz data is truncated"},
      {"xz, index cut off", "ab.xz", Cut(20), "xz data is truncated", "xz data is truncated"},
      {"xz, last byte cut", "ab.xz", Cut(1), "xz data is truncated", "xz data is truncated"},
      {"xz, garbage after", "ab.xz", Append("trailing garbage"), "xz data is corrupt",
       "xz data is corrupt"},
      {"xz, padding not in fours", "ab.xz", Append(std::string(3, '\0')), "xz data is corrupt",
       "xz data is corrupt"},
      {"zstd, a byte changed", "ab.zst", Flip(300000), "", "zstd data is corrupt"},
      {"zstd, cut", "ab.zst", Cut(400000), "zstd data is truncated", "zstd data is truncated"},
      {"zstd, checksum cut", "ab.zst", Cut(1), "zstd data is truncated", "zstd data is truncated"},
      {"zstd without sizes, a byte changed", "no-content-size.zst", Flip(300000),
       "zstd data is corrupt", "zstd data is corrupt"},
      {"zstd, garbage after", "ab.zst", Append("junk"), "zstd data is corrupt",
       "zstd data is corrupt"},
      {"bzip2, a byte changed", "ab.bz2", Flip(300000), "bzip2 data is corrupt",
       "bzip2 data is corrupt"},
      {"bzip2, cut", "ab.bz2", Cut(400000), "bzip2 data is truncated", "bzip2 data is truncated"},
      {"bzip2, last byte cut", "ab.bz2", Cut(1), "bzip2 data is truncated",
       "bzip2 data is truncated"},
      {"bzip2, garbage after", "ab.bz2", Append("trailing garbage"), "bzip2 data is corrupt",
       "bzip2 data is corrupt"},
  };
  for (const BrokenCase& c : cases) {
    ExpectBroken(c);
  }
}

// Headers that ask for more than the file holds or than the decoder may take: refused by the
// size, before any data would be written, without reading the data first.
TEST(BrokenInput, HostileXzHeadersAreRefused) {
  const BrokenCase cases[] = {
      {"footer claiming a huge index", "ab.xz", HugeBackwardSize, "xz data is corrupt",
       "xz data is corrupt"},
      {"index counting 2^56 blocks", "ab.xz", HugeRecordCount,
       "xz index needs more memory than the 512 MiB allowed", "xz data is corrupt"},
      {"1 GiB dictionary", "ab.xz", HugeDictionary,
       "xz data needs more memory than the 512 MiB allowed",
       "xz data needs more memory than the 512 MiB allowed"},
  };
  for (const BrokenCase& c : cases) {
    ExpectBroken(c);
  }
}

// A zstd frame whose window descriptor asks for 1 GiB, then one raw block of 5 bytes.
TEST(BrokenInput, ZstdWindowAboveTheBoundIsRefused) {
  const Bytes frame = {0x28, 0xB5, 0x2F, 0xFD, 0x00, 0xA0, 0x29,
                       0x00, 0x00, 'h',  'e',  'l',  'l',  'o'};
  KtInputFile file(std::make_unique<KtMemorySource>("huge-window.zst", frame));
  const std::string line = "huge-window.zst: zstd data needs more memory than the 512 MiB allowed";
  xz_edits::ExpectInputError(line, [&] { file.UncompressedSize(); });
  xz_edits::ExpectInputError(line, [&] { ReadAll(*file.OpenStream(), 4096); });
}

}  // namespace
