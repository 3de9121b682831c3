#include "JournalFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "KtFileDescriptor.h"
#include "KtFileLock.h"
#include "RunTexts.h"

namespace {

std::string Line(const char* format, const std::string& path, int error) {
  char line[1024];
  std::snprintf(line, sizeof line, format, path.c_str(), std::strerror(error));
  return line;
}

// An open journal, locked: released (and closed) on every way out.
class LockedFile {
 public:
  LockedFile(const std::string& path, int fd, int how)
      : path_(path), fd_(fd), lock_(fd_.Get(), how) {
    if (!lock_.Locked()) {
      throw std::runtime_error(Line(run_text::kCannotOpenJournal, path_, lock_.Error()));
    }
  }

  std::string ReadAll() const {
    std::string text;
    char buffer[65536];
    off_t at = 0;
    while (true) {
      const ssize_t got = ::pread(fd_.Get(), buffer, sizeof buffer, at);
      if (got < 0 && errno == EINTR) {
        continue;
      }
      if (got < 0) {
        throw std::runtime_error(Line(run_text::kCannotReadJournal, path_, errno));
      }
      if (got == 0) {
        return text;
      }
      text.append(buffer, static_cast<std::size_t>(got));
      at += got;
    }
  }

  // One write at the file's end (O_APPEND), then fsync. A line that cannot be written whole
  // and made durable is taken back (the file cut to the `size` it had, read under the same
  // lock), so that a full disk leaves no torn line that would stop every later run.
  void Append(const std::string& line, std::size_t size) const {
    ssize_t written = -1;
    do {
      written = ::write(fd_.Get(), line.data(), line.size());
    } while (written < 0 && errno == EINTR);
    int error = 0;
    if (written < 0) {
      error = errno;
    } else if (written != static_cast<ssize_t>(line.size())) {
      error = ENOSPC;  // a short write: the disk is full
    } else if (::fsync(fd_.Get()) != 0) {
      error = errno;
    }
    if (error != 0) {
      if (::ftruncate(fd_.Get(), static_cast<off_t>(size)) == 0) {
        ::fsync(fd_.Get());
      }
      throw std::runtime_error(Line(run_text::kCannotWriteJournal, path_, error));
    }
  }

 private:
  const std::string& path_;
  KtFileDescriptor fd_;  // closed after the lock is released
  KtFileLock lock_;
};

// The folder's entry of a file just created, made durable.
void SyncFolder(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string folder =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    throw std::runtime_error(Line(run_text::kCannotWriteJournal, path, errno));
  }
  const bool synced = ::fsync(fd) == 0;
  const int error = errno;
  ::close(fd);
  if (!synced) {
    throw std::runtime_error(Line(run_text::kCannotWriteJournal, path, error));
  }
}

}  // namespace

void JournalFile::Update(const std::function<std::string(const std::string& text)>& decide) const {
  constexpr int kFlags = O_RDWR | O_APPEND | O_CLOEXEC | O_NOCTTY;
  bool created = false;
  int fd = ::open(path_.c_str(), kFlags);
  if (fd < 0 && errno == ENOENT) {
    fd = ::open(path_.c_str(), kFlags | O_CREAT | O_EXCL, 0644);
    created = fd >= 0;
    if (fd < 0 && errno == EEXIST) {
      fd = ::open(path_.c_str(), kFlags);  // made by another run meanwhile
    }
  }
  if (fd < 0) {
    throw std::runtime_error(Line(run_text::kCannotOpenJournal, path_, errno));
  }
  const LockedFile file(path_, fd, LOCK_EX);
  const std::string text = file.ReadAll();
  // The folder's entry of a journal just made is durable before its first line is: whichever
  // run gets the lock first (not always the one that made the file) appends that line.
  if (created || text.empty()) {
    SyncFolder(path_);
  }
  const std::string line = decide(text);
  if (!line.empty()) {
    file.Append(line, text.size());
  }
}

std::string JournalFile::Read() const {
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0 && errno == ENOENT) {
    return {};
  }
  if (fd < 0) {
    throw std::runtime_error(Line(run_text::kCannotOpenJournal, path_, errno));
  }
  const LockedFile file(path_, fd, LOCK_SH);
  return file.ReadAll();
}
