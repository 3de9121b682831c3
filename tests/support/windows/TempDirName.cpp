#include <filesystem>
#include <random>
#include <system_error>

#include "TempDir.h"

// No mkdtemp here: random names are tried until one names a directory that is new.
bool TempDir::CreateUnique(std::string& pattern) {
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
}
