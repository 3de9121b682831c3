#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// A fresh, uniquely named directory under the system's temporary directory, removed with
// everything in it when the object is destroyed. Tests put their files in it.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  const std::filesystem::path& Path() const { return path_; }
  // Path of a file in the directory (not created).
  std::string File(const std::string& name) const;
  // Creates (or replaces) a file with the given bytes and returns its path.
  std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) const;

 private:
  // Turns the trailing XXXXXX of the pattern into the name of a directory it creates anew; false
  // when none could be made. Per platform: linux/TempDirName.cpp, windows/TempDirName.cpp.
  static bool CreateUnique(std::string& pattern);

  std::filesystem::path path_;
};
