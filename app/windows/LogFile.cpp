#include "LogFile.h"

#include <windows.h>

#include <stdexcept>

#include "KtWindowsErrors.h"
#include "KtWindowsPaths.h"
#include "ToolTexts.h"

struct LogFile::Handle {
  HANDLE file = INVALID_HANDLE_VALUE;
};

namespace {

std::string Line(const char* format, const std::string& path, DWORD error) {
  return kt::windows::PathErrorLine(format, path, error);
}

// The whole file, as far as a lock can reach: every writer locks the same range.
constexpr DWORD kWholeFile = MAXDWORD;

// Holds the file's lock from the seek to its end until the line is written and flushed, so that
// no other process appending the same way writes between them. A file system without locks
// leaves the line to the process's own lock alone.
class FileLock {
 public:
  explicit FileLock(HANDLE file) : file_(file) {
    locked_ = ::LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK, 0, kWholeFile, kWholeFile, &where_) != 0;
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock() {
    if (locked_) {
      ::UnlockFileEx(file_, 0, kWholeFile, kWholeFile, &where_);
    }
  }

 private:
  HANDLE file_;
  OVERLAPPED where_{};
  bool locked_ = false;
};

}  // namespace

// Opened for writing, shared with other writers; each line is written at the end the file has
// under its lock.
LogFile::LogFile(const std::string& path) : path_(path), handle_(std::make_unique<Handle>()) {
  handle_->file = ::CreateFileW(kt::windows::WidePath(path).c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle_->file == INVALID_HANDLE_VALUE) {
    throw std::runtime_error(Line(tooltext::kCannotOpenLog, path, ::GetLastError()));
  }
}

LogFile::~LogFile() {
  if (handle_->file != INVALID_HANDLE_VALUE) {
    ::CloseHandle(handle_->file);
  }
}

void LogFile::Append(const std::string& line) {
  const std::lock_guard<std::mutex> lock(mutex_);
  const FileLock fileLock(handle_->file);
  const LARGE_INTEGER none{};
  DWORD written = 0;
  if (!::SetFilePointerEx(handle_->file, none, nullptr, FILE_END) ||
      !::WriteFile(handle_->file, line.data(), static_cast<DWORD>(line.size()), &written,
                   nullptr) ||
      written != line.size() || !::FlushFileBuffers(handle_->file)) {
    throw std::runtime_error(Line(tooltext::kCannotWriteLog, path_, ::GetLastError()));
  }
}
