#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "KtCardOpener.h"
#include "TempDir.h"

// Card image files in a temporary directory, for the image-file tests of every platform.
class ImageFileFixture : public testing::Test {
 protected:
  // A file of the given length (sparse where the file system allows) and its path.
  std::string MakeImage(const std::string& name, uint64_t bytes) {
    const std::string path = dir.WriteFile(name, {});
    std::filesystem::resize_file(path, bytes);
    return path;
  }

  // What opening the card named `path` for `use` raised: "" when nothing (the card is then
  // closed, as at the end of a run), otherwise the one line of the refusal.
  static std::string OpenRefusal(const std::string& path, uint64_t size,
                                 KtCardUse use = KtCardUse::kWrite) {
    try {
      KtCardOpener opener;
      opener.Open(KtCardName(path), size, use)->Close();
    } catch (const std::runtime_error& error) {
      return error.what();
    }
    return {};
  }

  TempDir dir;
};
