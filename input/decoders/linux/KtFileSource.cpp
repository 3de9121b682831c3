#include "KtFileSource.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "KtFileDescriptor.h"
#include "KtInputError.h"
#include "KtInputTexts.h"

struct KtFileSource::Handle {
  KtFileDescriptor fd;
};

namespace {

[[noreturn]] void Fail(const std::string& path, int error) {
  throw KtInputError(path, std::strerror(error));
}

}  // namespace

KtFileSource::KtFileSource(const std::string& path) : path_(path), handle_(new Handle) {
  // O_NONBLOCK: opening a FIFO for reading would wait for a writer. It is refused below, and
  // cleared for the file that is kept. O_NOCTTY: a terminal named by mistake does not become the
  // program's own.
  handle_->fd =
      KtFileDescriptor(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!handle_->fd.IsOpen()) {
    const int error = errno;
    // A socket cannot be opened at all; it gets the line of the other kinds refused.
    struct stat status {};
    if (error == ENXIO && ::stat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode)) {
      throw KtInputError(path, input_text::kNotFileOrBlockDevice);
    }
    Fail(path, error);
  }
  const int fd = handle_->fd.Get();
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    Fail(path, errno);
  }
  if (S_ISREG(status.st_mode)) {
    size_ = static_cast<uint64_t>(status.st_size);
  } else if (S_ISBLK(status.st_mode)) {
    if (::ioctl(fd, BLKGETSIZE64, &size_) != 0) {
      Fail(path, errno);
    }
  } else {
    throw KtInputError(path, input_text::kNotFileOrBlockDevice);
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    Fail(path, errno);
  }
}

KtFileSource::~KtFileSource() = default;

size_t KtFileSource::ReadAt(uint64_t offset, uint8_t* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t count =
        ::pread(handle_->fd.Get(), data + done, size - done, static_cast<off_t>(offset + done));
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count < 0) {
      Fail(path_, errno);
    }
    if (count == 0) {
      break;
    }
    done += static_cast<size_t>(count);
  }
  return done;
}
