// Damaged, cut and hostile compressed inputs: each ends with one line naming the file and what
// is wrong, from the size already where the size reads the damaged bytes, else from the stream.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KtInputError.h"
#include "KtInputFile.h"
#include "KtMemorySource.h"
#include "StreamBytes.h"
#include "ToolFiles.h"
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
  const char* make;  // makes f from the original ab
  std::function<void(Bytes&)> damage;
  const char* sizeLine;  // what the size raises; "" when it is found without the damaged bytes
  const char* streamLine;
};

void ExpectBroken(const BrokenCase& c) {
  SCOPED_TRACE(c.label);
  ToolFiles files;
  files.Run(c.make);
  Bytes bytes = files.Bytes("f");
  c.damage(bytes);
  files.Write("f", bytes);
  const std::string name = files.Path("f");
  std::unique_ptr<KtInputFile> file = KtInputFile::Open(name);
  if (*c.sizeLine == '\0') {
    EXPECT_EQ(files.Bytes("ab").size(), file->UncompressedSize());
    EXPECT_FALSE(file->Checked());
  } else {
    xz_edits::ExpectInputError(name + ": " + c.sizeLine, [&] { file->UncompressedSize(); });
  }
  xz_edits::ExpectInputError(name + ": " + c.streamLine,
                             [&] { ReadAll(*file->OpenStream(), 65536); });
}

TEST(BrokenInput, DamagedOrCutDataEndsWithItsLine) {
  const BrokenCase cases[] = {
      {"gzip, a byte changed", "gzip -c ab > f", Flip(300000), "gzip data is corrupt",
       "gzip data is corrupt"},
      {"gzip, CRC changed", "gzip -c ab > f", [](Bytes& b) { b[b.size() - 8] ^= 1; },
       "gzip data is corrupt", "gzip data is corrupt"},
      {"gzip, cut", "gzip -c ab > f", Cut(400000), "gzip data is truncated",
       "gzip data is truncated"},
      {"gzip, last byte cut", "gzip -c ab > f", Cut(1), "gzip data is truncated",
       "gzip data is truncated"},
      {"gzip, garbage after", "gzip -c ab > f", Append("trailing garbage"), "gzip data is corrupt",
       "gzip data is corrupt"},
      {"gzip, garbage after zeros", "gzip -c ab > f", Append(std::string(8, '\0') + "x"),
       "gzip data is corrupt", "gzip data is corrupt"},
      {"xz, a byte changed", "xz -c ab > f", Flip(300000), "", "xz data is corrupt"},
      {"xz, cut", "xz -c ab > f", Cut(400000), "xz data is truncated", "xz data is truncated"},
      {"xz, index cut off", "xz -c ab > f", Cut(20), "xz data is truncated",
       "xz data is truncated"},
      {"xz, last byte cut", "xz -c ab > f", Cut(1), "xz data is truncated", "xz data is truncated"},
      {"xz, garbage after", "xz -c ab > f", Append("trailing garbage"), "xz data is corrupt",
       "xz data is corrupt"},
      {"xz, padding not in fours", "xz -c ab > f", Append(std::string(3, '\0')),
       "xz data is corrupt", "xz data is corrupt"},
      {"zstd, a byte changed", "zstd -q -c ab > f", Flip(300000), "", "zstd data is corrupt"},
      {"zstd, cut", "zstd -q -c ab > f", Cut(400000), "zstd data is truncated",
       "zstd data is truncated"},
      {"zstd, checksum cut", "zstd -q -c ab > f", Cut(1), "zstd data is truncated",
       "zstd data is truncated"},
      {"zstd without sizes, a byte changed", "zstd -q -c --no-content-size ab > f", Flip(300000),
       "zstd data is corrupt", "zstd data is corrupt"},
      {"zstd, garbage after", "zstd -q -c ab > f", Append("junk"), "zstd data is corrupt",
       "zstd data is corrupt"},
      {"bzip2, a byte changed", "bzip2 -c ab > f", Flip(300000), "bzip2 data is corrupt",
       "bzip2 data is corrupt"},
      {"bzip2, cut", "bzip2 -c ab > f", Cut(400000), "bzip2 data is truncated",
       "bzip2 data is truncated"},
      {"bzip2, last byte cut", "bzip2 -c ab > f", Cut(1), "bzip2 data is truncated",
       "bzip2 data is truncated"},
      {"bzip2, garbage after", "bzip2 -c ab > f", Append("trailing garbage"),
       "bzip2 data is corrupt", "bzip2 data is corrupt"},
  };
  for (const BrokenCase& c : cases) {
    ExpectBroken(c);
  }
}

// Headers that ask for more than the file holds or than the decoder may take: refused by the
// size, before any data would be written, without reading the data first.
TEST(BrokenInput, HostileXzHeadersAreRefused) {
  const BrokenCase cases[] = {
      {"footer claiming a huge index", "xz -c ab > f", HugeBackwardSize, "xz data is corrupt",
       "xz data is corrupt"},
      {"index counting 2^56 blocks", "xz -c ab > f", HugeRecordCount,
       "xz index needs more memory than the 512 MiB allowed", "xz data is corrupt"},
      {"1 GiB dictionary", "xz -c ab > f", HugeDictionary,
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

// A plain file that changes after it was measured (overwritten while a run reads it) gives what
// it holds when it is read; the size stays the measured one, for the reader to count against.
TEST(BrokenInput, PlainFileChangedWhileReadGivesWhatItHolds) {
  for (const char* now : {"b", "empty", "ab"}) {  // 700 KiB cut to 300 KiB, to nothing; grown
    SCOPED_TRACE(now);
    ToolFiles files;
    files.Run("cp a f");
    std::unique_ptr<KtInputFile> file = KtInputFile::Open(files.Path("f"));
    const uint64_t measured = file->UncompressedSize();
    std::unique_ptr<KtInputStream> stream = file->OpenStream();
    Bytes first(1000);
    ASSERT_EQ(first.size(), stream->Read(first.data(), first.size()));
    files.Run(std::string("cat ") + now + " > f");
    const Bytes held = files.Bytes(now);
    const Bytes rest =
        held.size() > first.size() ? Bytes(held.begin() + 1000, held.end()) : Bytes();
    EXPECT_TRUE(rest == ReadAll(*stream, 65536));
    EXPECT_EQ(measured, file->UncompressedSize());
  }
}

}  // namespace
