#include "LogFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "ToolTexts.h"

struct LogFile::Handle {
  int fd = -1;
};

namespace {

std::string Line(const char* format, const std::string& path, int error) {
  char line[1024];
  std::snprintf(line, sizeof line, format, path.c_str(), std::strerror(error));
  return line;
}

// Holds the file's lock while a line is written and made durable, as the Windows program does,
// so that runs appending to one record at the same time (on a network file system too, where
// O_APPEND is no one step) put their lines one after the other. A file system without locks
// leaves the line to O_APPEND alone.
class FileLock {
 public:
  explicit FileLock(int fd) : fd_(fd) {
    int result = -1;
    do {
      result = ::flock(fd_, LOCK_EX);
    } while (result != 0 && errno == EINTR);
    locked_ = result == 0;
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock() {
    if (locked_) {
      ::flock(fd_, LOCK_UN);
    }
  }

 private:
  int fd_;
  bool locked_ = false;
};

}  // namespace

LogFile::LogFile(const std::string& path) : path_(path), handle_(std::make_unique<Handle>()) {
  handle_->fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
  if (handle_->fd < 0) {
    throw std::runtime_error(Line(tooltext::kCannotOpenLog, path, errno));
  }
}

LogFile::~LogFile() {
  if (handle_->fd >= 0) {
    ::close(handle_->fd);
  }
}

// O_APPEND puts each write at the file's end; a line is one write (a short write of a regular
// file means the disk is full, and is refused), under the file's lock until it is on the disk.
// The mutex keeps this process's lines one after the other.
void LogFile::Append(const std::string& line) {
  const std::lock_guard<std::mutex> lock(mutex_);
  const FileLock fileLock(handle_->fd);
  ssize_t written = -1;
  do {
    written = ::write(handle_->fd, line.data(), line.size());
  } while (written < 0 && errno == EINTR);
  if (written != static_cast<ssize_t>(line.size()) || ::fsync(handle_->fd) != 0) {
    throw std::runtime_error(Line(tooltext::kCannotWriteLog, path_, written < 0 ? errno : ENOSPC));
  }
}
