#include "LogFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "KtFileLock.h"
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
// file means the disk is full, and is refused), under the file's lock until it is on the disk,
// as the Windows program does, so that runs appending to one record at the same time (on a
// network file system too, where O_APPEND is no one step) put their lines one after the
// other; a file system without locks leaves the line to O_APPEND alone. The mutex keeps this
// process's lines one after the other.
void LogFile::Append(const std::string& line) {
  const std::lock_guard<std::mutex> lock(mutex_);
  const KtFileLock fileLock(handle_->fd, LOCK_EX);
  ssize_t written = -1;
  do {
    written = ::write(handle_->fd, line.data(), line.size());
  } while (written < 0 && errno == EINTR);
  if (written != static_cast<ssize_t>(line.size()) || ::fsync(handle_->fd) != 0) {
    throw std::runtime_error(Line(tooltext::kCannotWriteLog, path_, written < 0 ? errno : ENOSPC));
  }
}
