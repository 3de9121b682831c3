// Inputs on Windows: files only (folders, pipes and character devices refused), and of the
// compressed formats gzip alone, the one library the Windows build has.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KtInputError.h"
#include "KtInputFile.h"
#include "KtMemorySource.h"
#include "StreamBytes.h"
#include "TempDir.h"

namespace {

std::string Failure(const std::function<void()>& action) {
  try {
    action();
    return "";
  } catch (const KtInputError& error) {
    return error.what();
  }
}

TEST(WindowsInputSource, RefusesFoldersAndDevicesReadsFiles) {
  TempDir dir;
  const std::string folder = dir.Path().string();
  EXPECT_EQ(folder + ": not a regular file or a block device",
            Failure([&] { KtInputFile::Open(folder); }));
  EXPECT_EQ("NUL: not a regular file or a block device",
            Failure([&] { KtInputFile::Open("NUL"); }));
  // The system's words for a missing file ("The system cannot find the file specified"; Wine
  // says "File not found"), as one line.
  const std::string missing = dir.File("missing.img.gz");
  const std::string line = Failure([&] { KtInputFile::Open(missing); });
  ASSERT_EQ(missing + ": ", line.substr(0, missing.size() + 2));
  const std::string words = line.substr(missing.size() + 2);
  ASSERT_FALSE(words.empty());
  EXPECT_EQ(std::string::npos, words.find_first_of("\r\n")) << words;
  EXPECT_NE('.', words.back()) << words;

  // Two gzip members as `gzip -n -9` writes them, one after the other.
  const std::vector<uint8_t> gzip = {
      0x1f, 0x8b, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x03, 0x4b, 0x4e, 0x2c, 0x4a, 0x29,
      0x28, 0x4a, 0x2d, 0x50, 0x28, 0x4a, 0x4d, 0x4c, 0x29, 0x56, 0x48, 0xaf, 0xca, 0x2c, 0x50,
      0xc8, 0xcf, 0x53, 0x08, 0xcf, 0xcc, 0x4b, 0xc9, 0x2f, 0x2f, 0xe6, 0x02, 0x00, 0x0f, 0x05,
      0x88, 0xc2, 0x1f, 0x00, 0x00, 0x00, 0x1f, 0x8b, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02,
      0x03, 0x2b, 0x4e, 0x4d, 0xce, 0xcf, 0x4b, 0x51, 0xc8, 0x4d, 0xcd, 0x4d, 0x4a, 0x2d, 0xe2,
      0x02, 0x00, 0x36, 0x18, 0x4b, 0x0e, 0x0e, 0x00, 0x00, 0x00};
  const std::string text = "cardprep reads gzip on Windows\nsecond member\n";
  std::unique_ptr<KtInputFile> file = KtInputFile::Open(dir.WriteFile("fw.sb.gz", gzip));
  EXPECT_EQ(KtInputFormat::kGzip, file->Format());
  EXPECT_EQ(text.size(), file->UncompressedSize());
  EXPECT_TRUE(file->Checked());
  const std::vector<uint8_t> data = ReadAll(*file->OpenStream(), 10);
  EXPECT_EQ(text, std::string(data.begin(), data.end()));
}

// The formats without a library in this build are told by their magic and refused, by the size
// and by the stream alike, with the line that says what to do.
TEST(WindowsInputSource, FormatsWithoutALibraryAskForTheFileDecompressed) {
  const struct {
    std::vector<uint8_t> head;
    const char* line;
  } cases[] = {
      {{0xFD, '7', 'z', 'X', 'Z', 0x00, 0x00, 0x04},
       "image: xz input is not supported by this build; decompress it first"},
      {{0x28, 0xB5, 0x2F, 0xFD, 0x24, 0x05},
       "image: zstd input is not supported by this build; decompress it first"},
      {{'B', 'Z', 'h', '9', 0x31, 0x41, 0x59, 0x26, 0x53, 0x59},
       "image: bzip2 input is not supported by this build; decompress it first"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    KtInputFile file(std::make_unique<KtMemorySource>("image", c.head));
    EXPECT_EQ(c.line, Failure([&] { file.UncompressedSize(); }));
    EXPECT_EQ(c.line, Failure([&] { file.OpenStream(); }));
  }
}

}  // namespace
