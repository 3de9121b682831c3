/*
 * Makes, foretells and removes image files through the Win32 API, with paths widened by WidePath
 * and errors worded by the system. Create claims the name first, then asks for a sparse file and
 * sets the length; the outcome of the sparse request is ignored, as the length can be set without
 * it. Refusal shares the size check but only looks at the path.
 */
#include <windows.h>

#include <string>
#include <system_error>

#include "KtImageFileMaker.h"
#include "KtImageFileTexts.h"
#include "KtWinHandle.h"
#include "KtWindowsPaths.h"

namespace image_file_maker {

namespace {

std::string SystemMessage(DWORD error) {
  return std::system_category().message(static_cast<int>(error));
}

// The error that looking at the path gives, or 0 when something is there.
DWORD LookAt(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA attributes{};
  if (::GetFileAttributesExW(kt::windows::WidePath(path).c_str(), GetFileExInfoStandard,
                             &attributes)) {
    return 0;
  }
  return ::GetLastError();
}

}  // namespace

std::string Create(const std::string& path, uint64_t size) {
  if (std::string refusal = SizeRefusal(path, size); !refusal.empty()) {
    return refusal;
  }
  const std::wstring wide = kt::windows::WidePath(path);
  // CREATE_NEW fails when the name exists, so nothing is overwritten; share mode 0 keeps others
  // from opening the file while it is sized.
  KtWinHandle file(::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsOpen()) {
    return kt::text::CannotCreateImage(path, SystemMessage(::GetLastError()));
  }
  // Sparse where the file system can: the blocks never written take no room.
  DWORD returned = 0;
  ::DeviceIoControl(file.Get(), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(size);
  // SetEndOfFile cuts or extends at the file pointer, so the pointer has to move first.
  if (!::SetFilePointerEx(file.Get(), end, nullptr, FILE_BEGIN) || !::SetEndOfFile(file.Get())) {
    // Taken before the clean-up calls, which may replace the last error.
    const DWORD error = ::GetLastError();
    // The handle shares nothing, not even deletion, so it must be closed before DeleteFileW can
    // remove the file.
    file.Reset();
    ::DeleteFileW(wide.c_str());
    return kt::text::CannotCreateImage(path, SystemMessage(error));
  }
  return {};
}

std::string Refusal(const std::string& path, uint64_t size) {
  if (std::string refusal = SizeRefusal(path, size); !refusal.empty()) {
    return refusal;
  }
  // Only two outcomes refuse: something found, or a missing folder. A missing last part gives
  // ERROR_FILE_NOT_FOUND, the usual case for a new image, and returns an empty string.
  const DWORD error = LookAt(path);
  if (error == 0) {
    return kt::text::CannotCreateImage(path, SystemMessage(ERROR_FILE_EXISTS));
  }
  // A missing folder on the way is what CreateFileW would stop at.
  return error == ERROR_PATH_NOT_FOUND ? kt::text::CannotCreateImage(path, SystemMessage(error))
                                       : std::string();
}

void Remove(const std::string& path) { ::DeleteFileW(kt::windows::WidePath(path).c_str()); }

}  // namespace image_file_maker
