/*
 * Finds the map lying beside an image and loads a map file whole into one string. Read opens in
 * binary mode and keeps the bytes unchanged, since the map's own checksum is taken over them.
 */
#include "KtBlockMapFile.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "KtInputError.h"

namespace {

bool IsFile(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::is_regular_file(path, ignored);
}

std::string Reason(int error) { return std::generic_category().message(error); }

}  // namespace

namespace block_map_file {

std::string FindBesideImage(const std::string& imagePath, const std::string& strippedImagePath) {
  for (const std::string& image : {imagePath, strippedImagePath}) {
    // For root.img.gz stripped to root.img, root.img.gz.bmap wins over root.img.bmap. An empty
    // path is skipped, or a file named just .bmap would match.
    if (!image.empty() && IsFile(image + ".bmap")) {
      return image + ".bmap";
    }
  }
  return "";
}

std::string Read(const std::string& path) {
  errno = 0;
  const std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "rb"),
                                                                &std::fclose);
  if (!file) {
    throw KtInputError(path, "cannot open the block map: " + Reason(errno));
  }
  std::string text;
  std::vector<char> piece(size_t{1} << 20);
  for (;;) {
    const size_t got = std::fread(piece.data(), 1, piece.size(), file.get());
    text.append(piece.data(), got);
    // Checked after each piece, so an oversized file is dropped at most 1 MiB past the limit;
    // exactly 64 MiB passes.
    if (text.size() > kMostBytes) {
      throw KtInputError(path, "block map is larger than 64 MiB");
    }
    // A short count means the end or an error; ferror tells them apart after the loop.
    if (got < piece.size()) {
      break;
    }
  }
  if (std::ferror(file.get())) {
    throw KtInputError(path, "cannot read the block map: " + Reason(errno));
  }
  return text;
}

}  // namespace block_map_file
