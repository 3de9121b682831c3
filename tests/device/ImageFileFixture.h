#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "KtCardOpener.h"
#include "TempDir.h"

// Opens cards as a run does, for the tests of the device layer; the blank card of a dry run is
// the run's own (it lives with the run's checks) and is not asked for here.
class DeviceCardOpener final : public KtCardOpener {
 public:
  using KtCardOpener::KtCardOpener;

 protected:
  std::unique_ptr<CKtBlockDevice> MakeBlankCard(CKtDeviceReference& /*reference*/,
                                                uint64_t /*bytes*/) override {
    throw std::logic_error("a dry run's blank card was asked of the device layer");
  }
};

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
      DeviceCardOpener opener;
      opener.Open(path, size, use)->Close();
    } catch (const std::runtime_error& error) {
      return error.what();
    }
    return {};
  }

  TempDir dir;
};
