/*
 * Builds a key under which different names of one card compare equal: /dev/sdb1 and /dev/sdb share
 * their disk's number, hard links their inode.
 */
#include <sys/stat.h>

#include <string>

#include "KtDriveNaming.h"
#include "KtSysfsDisk.h"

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
