/*
 * Keeps one file handle open from construction to destruction and appends lines through it. A
 * failed open or append becomes a runtime_error whose text joins a message format, the path and
 * the system's reason.
 */
#include "LogFile.h"

#include <windows.h>

#include <cstdio>
#include <stdexcept>
#include <system_error>

#include "KtWindowsPaths.h"
#include "ToolTexts.h"

struct LogFile::Handle {
  HANDLE file = INVALID_HANDLE_VALUE;
};

namespace {

std::string Line(const char* format, const std::string& path, DWORD error) {
  std::string reason = std::system_category().message(static_cast<int>(error));
  // System messages can end in a line break, which would split the error text, so trailing breaks
  // and spaces are cut.
  while (!reason.empty() &&
         (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' ')) {
    reason.pop_back();
  }
  char line[1024];
  // Output beyond 1023 characters is cut off, not overrun.
  std::snprintf(line, sizeof line, format, path.c_str(), reason.c_str());
  return line;
}

}  // namespace

// Opened for appending only (FILE_APPEND_DATA): each write lands at the file's end as one step,
// shared with other writers doing the same.
LogFile::LogFile(const std::string& path) : path_(path), handle_(std::make_unique<Handle>()) {
  // OPEN_ALWAYS creates a missing file and keeps the content of an existing one.
  handle_->file = ::CreateFileW(kt::windows::WidePath(path).c_str(), FILE_APPEND_DATA,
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
  DWORD written = 0;
  // Append returns only after the flush succeeds, so a returned call means the line was handed to
  // the disk, not just cached.
  if (!::WriteFile(handle_->file, line.data(), static_cast<DWORD>(line.size()), &written,
                   nullptr) ||
      written != line.size() || !::FlushFileBuffers(handle_->file)) {
    throw std::runtime_error(Line(tooltext::kCannotWriteLog, path_, ::GetLastError()));
  }
}
