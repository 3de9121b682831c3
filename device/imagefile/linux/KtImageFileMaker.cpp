/*
 * Makes, foretells and removes image files with POSIX calls. Create and Refusal both begin with
 * SizeRefusal, so a bad size gives the same line from either. Refusal then checks by looking what
 * Create learns from open, and its answer holds only for that moment.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "KtFileDescriptor.h"
#include "KtImageFileMaker.h"
#include "KtImageFileTexts.h"

namespace image_file_maker {

namespace {

std::string Folder(const std::string& path) {
  // "a/b.img" gives "a", "b.img" gives ".", and "/b.img" gives "/" instead of an empty string.
  const std::string::size_type slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string Create(const std::string& path, uint64_t size) {
  if (std::string refusal = SizeRefusal(path, size); !refusal.empty()) {
    return refusal;
  }
  // O_EXCL fails on anything at the path, a symbolic link to nothing included.
  KtFileDescriptor file(
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!file.IsOpen()) {
    return kt::text::CannotCreateImage(path, std::strerror(errno));
  }
  if (::ftruncate(file.Get(), static_cast<off_t>(size)) != 0) {
    // Kept before unlink, which may overwrite errno.
    const int error = errno;
    ::unlink(path.c_str());
    return kt::text::CannotCreateImage(path, std::strerror(error));
  }
  return {};
}

std::string Refusal(const std::string& path, uint64_t size) {
  if (std::string refusal = SizeRefusal(path, size); !refusal.empty()) {
    return refusal;
  }
  struct stat st {};
  // lstat does not follow a link, so one that points at nothing still counts as something there,
  // as it does for O_EXCL.
  if (::lstat(path.c_str(), &st) == 0) {
    return kt::text::CannotCreateImage(path, std::strerror(EEXIST));
  }
  const std::string folder = Folder(path);
  int error = 0;
  // stat follows links here, since a linked folder is a valid place for the file. A new entry
  // needs both write and search permission on it.
  if (::stat(folder.c_str(), &st) != 0) {
    error = errno;
  } else if (!S_ISDIR(st.st_mode)) {
    error = ENOTDIR;
  } else if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    error = errno;
  }
  return error == 0 ? std::string() : kt::text::CannotCreateImage(path, std::strerror(error));
}

void Remove(const std::string& path) { ::unlink(path.c_str()); }

}  // namespace image_file_maker
