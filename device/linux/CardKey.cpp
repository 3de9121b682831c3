#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "KtDriveNaming.h"
#include "KtSysfsDisk.h"

namespace {

// The path made absolute, with its links and dot folders resolved as far as they exist; the
// name as given where even that fails.
std::string AbsolutePath(const std::string& name) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(name, error);
  if (error) {
    return name;
  }
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
  return (error ? absolute : resolved).string();
}

}  // namespace

std::string drive_naming::CardKey(const std::string& name) {
  struct stat st {};
  if (::stat(name.c_str(), &st) == 0) {
    if (S_ISBLK(st.st_mode)) {
      const dev_t disk = KtSysfsDisk::WholeDisk(st.st_rdev);
      return "disk " + std::to_string(disk != 0 ? disk : st.st_rdev);
    }
    return "file " + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  }
  return "path " + AbsolutePath(name);
}
