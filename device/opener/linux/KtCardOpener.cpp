#include "KtCardOpener.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "KtSysfsDisk.h"

// The node a name leads to, its links followed: a block device by its whole disk, anything
// else by its file; nothing there by the path its links lead to.
KtCardIdentity KtCardOpener::IdentifyPath(const std::string& path) {
  using Kind = KtCardIdentity::Kind;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISBLK(st.st_mode)) {
      const dev_t disk = KtSysfsDisk::WholeDisk(st.st_rdev);
      return {Kind::kBlockDevice, "disk " + std::to_string(disk != 0 ? disk : st.st_rdev)};
    }
    return {S_ISREG(st.st_mode) ? Kind::kImageFile : Kind::kOther,
            "file " + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino)};
  }
  return {errno == ENOENT ? Kind::kMissing : Kind::kOther, "path " + TargetPath(path)};
}
