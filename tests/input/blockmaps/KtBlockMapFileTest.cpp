/*
 * Looks up a block map beside an image and reads map files from disk, each test in temporary
 * folders of its own. The lookup tries the image's name with .bmap added before the uncompressed
 * name, and gives an empty string when neither is a file. Reading is tested up to the size limit
 * and just past it.
 */
#include "KtBlockMapFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "KtInputError.h"
#include "TempDir.h"

namespace {

TEST(BlockMapFile, IsFoundBesideTheImageOrItsUncompressedName) {
  const struct {
    const char* label;
    // A name ending in '/' is made as a folder, without the slash.
    std::vector<std::string> files;  // besides the image itself
    std::string found;               // "" for none
  } cases[] = {
      {"beside the compressed image", {"root.img.xz.bmap", "root.img.bmap"}, "root.img.xz.bmap"},
      {"beside the uncompressed name", {"root.img.bmap"}, "root.img.bmap"},
      {"none", {"root.bmap", "root.img.xz.bmap.old"}, ""},
      {"a folder is no map", {"root.img.xz.bmap/"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A new folder for each case, so no map of an earlier case is found.
    TempDir dir;
    const std::string image = dir.WriteFile("root.img.xz", {1, 2, 3});
    for (const std::string& file : c.files) {
      if (file.back() == '/') {
        std::filesystem::create_directory(dir.File(file.substr(0, file.size() - 1)));
      } else {
        dir.WriteFile(file, {});
      }
    }
    EXPECT_EQ(c.found.empty() ? "" : dir.File(c.found),
              block_map_file::FindBesideImage(image, dir.File("root.img")));
  }
  // An uncompressed image is its own stripped name.
  TempDir dir;
  const std::string image = dir.WriteFile("root.img", {});
  dir.WriteFile("root.img.bmap", {});
  EXPECT_EQ(dir.File("root.img.bmap"), block_map_file::FindBesideImage(image, image));
}

TEST(BlockMapFile, ReadsAMapWholeAndRefusesWhatIsNoReadableMap) {
  TempDir dir;
  std::vector<uint8_t> bytes(3 << 20);
  for (size_t i = 0; i < bytes.size(); ++i) {
    // The pattern repeats every 26 bytes, which divides no power of two, so a lost or repeated
    // block of such a size would shift the letters and show.
    bytes[i] = static_cast<uint8_t>('a' + i % 26);
  }
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
            block_map_file::Read(dir.WriteFile("big.bmap", bytes)));

  const std::string limit = dir.WriteFile("limit.bmap", {});
  // Growing the file fills it with zero bytes. A map of exactly kMostBytes is still read whole;
  // one byte more is refused below.
  std::filesystem::resize_file(limit, block_map_file::kMostBytes);
  EXPECT_EQ(block_map_file::kMostBytes, block_map_file::Read(limit).size());

  const std::string tooLarge = dir.WriteFile("large.bmap", {});
  std::filesystem::resize_file(tooLarge, block_map_file::kMostBytes + 1);
  const std::string missing = dir.File("missing.bmap");
  const std::string folder = dir.File("folder.bmap");
  std::filesystem::create_directory(folder);
  const struct {
    std::string path;
    // The folder's start stops at "cannot ", which leaves open whether opening or reading it
    // fails.
    std::string start;  // of the line; the system's reason may follow
  } cases[] = {
      {tooLarge, tooLarge + ": block map is larger than 64 MiB"},
      {missing, missing + ": cannot open the block map: "},
      {folder, folder + ": cannot "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    try {
      block_map_file::Read(c.path);
      ADD_FAILURE() << "read";
    } catch (const KtInputError& e) {
      const std::string line = e.what();
      EXPECT_EQ(c.start, line.substr(0, c.start.size()));
      EXPECT_EQ(std::string::npos, line.find('\n'));
    }
  }
}

}  // namespace
