#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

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

  TempDir dir;
};
