#include "TempDir.h"

#include <stdlib.h>

#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>

namespace {

// Turns the trailing XXXXXX of the pattern into the name of a directory it creates anew.
bool CreateUniqueDirectory(std::string& pattern) {
#ifdef _WIN32
  // No mkdtemp here: random names are tried until one names a directory that is new.
  const std::string::size_type xs = pattern.rfind("XXXXXX");
  std::random_device seed;
  std::mt19937 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    for (std::string::size_type i = 0; i < 6; ++i) {
      pattern[xs + i] = "abcdefghijklmnopqrstuvwxyz0123456789"[random() % 36];
    }
    std::error_code error;
    if (std::filesystem::create_directory(pattern, error)) {
      return true;
    }
  }
  return false;
#else
  return mkdtemp(pattern.data()) != nullptr;
#endif
}

}  // namespace

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "cardprep-test-XXXXXX").string();
  if (!CreateUniqueDirectory(pattern)) {
    throw std::runtime_error("cannot create a temporary directory");
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::File(const std::string& name) const { return (path_ / name).string(); }

std::string TempDir::WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) const {
  const std::string path = File(name);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    throw std::runtime_error("cannot write " + path);
  }
  return path;
}
