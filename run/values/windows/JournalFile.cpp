#include "JournalFile.h"

#include <windows.h>

#include <stdexcept>

#include "KtWindowsErrors.h"
#include "KtWindowsPaths.h"
#include "RunTexts.h"

namespace {

std::string Line(const char* format, const std::string& path, DWORD error) {
  return kt::windows::PathErrorLine(format, path, error);
}

// The whole file, as far as a lock can reach: every user locks the same range.
constexpr DWORD kWholeFile = MAXDWORD;

// An open journal, locked: released and closed on every way out.
class LockedFile {
 public:
  LockedFile(const std::string& path, HANDLE file, DWORD how) : path_(path), file_(file) {
    if (::LockFileEx(file_, how, 0, kWholeFile, kWholeFile, &where_) == 0) {
      const DWORD error = ::GetLastError();
      ::CloseHandle(file_);
      throw std::runtime_error(Line(run_text::kCannotOpenJournal, path_, error));
    }
  }
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;
  ~LockedFile() {
    ::UnlockFileEx(file_, 0, kWholeFile, kWholeFile, &where_);
    ::CloseHandle(file_);
  }

  std::string ReadAll() const {
    std::string text;
    const LARGE_INTEGER start{};
    if (!::SetFilePointerEx(file_, start, nullptr, FILE_BEGIN)) {
      throw std::runtime_error(Line(run_text::kCannotReadJournal, path_, ::GetLastError()));
    }
    char buffer[65536];
    while (true) {
      DWORD got = 0;
      if (!::ReadFile(file_, buffer, sizeof buffer, &got, nullptr)) {
        throw std::runtime_error(Line(run_text::kCannotReadJournal, path_, ::GetLastError()));
      }
      if (got == 0) {
        return text;
      }
      text.append(buffer, got);
    }
  }

  // A line that cannot be written whole and flushed is taken back (the file cut to the `size`
  // it had, read under the same lock), so that a full disk leaves no torn line.
  void Append(const std::string& line, std::size_t size) const {
    const LARGE_INTEGER none{};
    DWORD written = 0;
    if (!::SetFilePointerEx(file_, none, nullptr, FILE_END) ||
        !::WriteFile(file_, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) ||
        written != line.size() || !::FlushFileBuffers(file_)) {
      DWORD error = ::GetLastError();
      if (error == ERROR_SUCCESS) {
        error = ERROR_DISK_FULL;  // a short write
      }
      LARGE_INTEGER end{};
      end.QuadPart = static_cast<LONGLONG>(size);
      if (::SetFilePointerEx(file_, end, nullptr, FILE_BEGIN) && ::SetEndOfFile(file_)) {
        ::FlushFileBuffers(file_);
      }
      throw std::runtime_error(Line(run_text::kCannotWriteJournal, path_, error));
    }
  }

 private:
  const std::string& path_;
  HANDLE file_;
  OVERLAPPED where_{};
};

HANDLE Open(const std::string& path, DWORD access, DWORD disposition) {
  return ::CreateFileW(kt::windows::WidePath(path).c_str(), access,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

// The folder's entry of a file just created is the file system's to keep (NTFS journals it);
// the file's own data is flushed.
void JournalFile::Update(const std::function<std::string(const std::string& text)>& decide) const {
  const HANDLE handle = Open(path_, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
  if (handle == INVALID_HANDLE_VALUE) {
    throw std::runtime_error(Line(run_text::kCannotOpenJournal, path_, ::GetLastError()));
  }
  const LockedFile file(path_, handle, LOCKFILE_EXCLUSIVE_LOCK);
  const std::string text = file.ReadAll();
  const std::string line = decide(text);
  if (!line.empty()) {
    file.Append(line, text.size());
  }
}

std::string JournalFile::Read() const {
  const HANDLE handle = Open(path_, GENERIC_READ, OPEN_EXISTING);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) {
      return {};
    }
    throw std::runtime_error(Line(run_text::kCannotOpenJournal, path_, error));
  }
  const LockedFile file(path_, handle, 0);
  return file.ReadAll();
}
