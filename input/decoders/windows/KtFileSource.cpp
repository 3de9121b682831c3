#include "KtFileSource.h"

#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <limits>
#include <string>
#include <system_error>

#include "KtInputError.h"
#include "KtInputTexts.h"
#include "KtWinHandle.h"
#include "KtWindowsPaths.h"

struct KtFileSource::Handle {
  KtWinHandle file;
};

namespace {

[[noreturn]] void Fail(const std::string& path, DWORD error) {
  std::string message = std::system_category().message(static_cast<int>(error));
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  throw KtInputError(path, message);
}

// The size of an open file, or of a drive (\\.\PhysicalDrive<n>, a volume), which has none of
// its own but a length the storage stack reports.
uint64_t SizeOf(HANDLE file, const std::string& path) {
  LARGE_INTEGER size{};
  if (::GetFileSizeEx(file, &size)) {
    return static_cast<uint64_t>(size.QuadPart);
  }
  GET_LENGTH_INFORMATION length{};
  DWORD returned = 0;
  if (!::DeviceIoControl(file, IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &length, sizeof(length),
                         &returned, nullptr)) {
    Fail(path, ::GetLastError());
  }
  return static_cast<uint64_t>(length.Length.QuadPart);
}

}  // namespace

KtFileSource::KtFileSource(const std::string& path) : path_(path), handle_(new Handle) {
  const std::wstring wide = kt::windows::WidePath(path);
  // A folder cannot be opened as a file at all; it is told apart before the open so that it
  // gets the same line as on Linux.
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    throw KtInputError(path, input_text::kNotFileOrBlockDevice);
  }
  handle_->file =
      KtWinHandle(::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle_->file.IsOpen()) {
    Fail(path, ::GetLastError());
  }
  // Pipes and character devices (the console, NUL) are refused; files and drives are disks.
  if (::GetFileType(handle_->file.Get()) != FILE_TYPE_DISK) {
    throw KtInputError(path, input_text::kNotFileOrBlockDevice);
  }
  size_ = SizeOf(handle_->file.Get(), path);
}

KtFileSource::~KtFileSource() = default;

size_t KtFileSource::ReadAt(uint64_t offset, uint8_t* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const uint64_t at = offset + done;
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(at);
    position.OffsetHigh = static_cast<DWORD>(at >> 32);
    const DWORD wanted =
        static_cast<DWORD>(std::min<size_t>(size - done, std::numeric_limits<DWORD>::max()));
    DWORD count = 0;
    if (!::ReadFile(handle_->file.Get(), data + done, wanted, &count, &position)) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_HANDLE_EOF) {
        break;
      }
      Fail(path_, error);
    }
    if (count == 0) {
      break;
    }
    done += count;
  }
  return done;
}
