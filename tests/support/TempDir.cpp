/*
 * Has CreateUnique rewrite a name pattern in place into a real directory, then builds file paths
 * beneath it.
 */
#include "TempDir.h"

#include <fstream>
#include <stdexcept>
#include <system_error>

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "cardprep-test-XXXXXX").string();
  if (!CreateUnique(pattern)) {
    throw std::runtime_error("cannot create a temporary directory");
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::File(const std::string& name) const { return (path_ / name).string(); }

std::string TempDir::WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) const {
  const std::string path = File(name);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // Closing flushes buffered bytes, so the check below also catches a write that fails this late.
  out.close();
  if (!out) {
    throw std::runtime_error("cannot write " + path);
  }
  return path;
}
