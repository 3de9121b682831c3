// Inputs on Windows: files only (folders, pipes and character devices refused), read by the
// decoders as on Linux (the compressed formats' tables run here too: CompressedInputTest).

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KtInputError.h"
#include "KtInputFile.h"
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

}  // namespace
