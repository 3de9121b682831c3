/*
 * Checks a path against a wanted size and creates an image file where one is wanted but missing.
 * Prepare sorts the path into physical drive, missing file or existing file; only a missing file
 * with write mode and a non-zero size goes on to Create. Both return an empty string when they
 * have no objection, otherwise the message to show.
 */
#include "KtWindowsImageFile.h"

#include <windows.h>

#include <system_error>

#include "KtDeviceTexts.h"
#include "KtImageFileTexts.h"
#include "KtWinHandle.h"
#include "KtWindowsPaths.h"

namespace {

std::string SystemMessage(DWORD error) {
  return std::system_category().message(static_cast<int>(error));
}

std::string Create(const std::string& path, const std::wstring& wide, uint64_t size) {
  if (size % KtWindowsImageFile::kBlockSize != 0) {
    return kt::text::ImageNotWholeBlocks(path, size, KtWindowsImageFile::kBlockSize);
  }
  if (size / KtWindowsImageFile::kBlockSize > UINT32_MAX) {
    return kt::text::kCardTooLarge;
  }
  // CREATE_NEW fails if a file has appeared at the path since Prepare looked, so an existing image
  // is not truncated.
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
  if (!::SetFilePointerEx(file.Get(), end, nullptr, FILE_BEGIN) || !::SetEndOfFile(file.Get())) {
    // Read first, because closing and deleting may replace the last error. The handle must then go
    // before the deletion: it was opened without sharing and would block it.
    const DWORD error = ::GetLastError();
    file.Reset();
    ::DeleteFileW(wide.c_str());
    return kt::text::CannotCreateImage(path, SystemMessage(error));
  }
  return {};
}

}  // namespace

std::string KtWindowsImageFile::Prepare(const std::string& path, uint64_t size, KtOpenMode mode) {
  if (kt::windows::PhysicalDriveIndex(path)) {
    return size == 0 ? std::string() : kt::text::SizeOnBlockDevice(path);
  }
  const std::wstring wide = kt::windows::WidePath(path);
  WIN32_FILE_ATTRIBUTE_DATA attributes{};
  if (!::GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &attributes)) {
    // Other failures return an empty string as well, so an empty result does not prove that the
    // file exists.
    const DWORD error = ::GetLastError();
    if ((error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) && size != 0 &&
        mode == KtOpenMode::kWrite) {
      return Create(path, wide, size);
    }
    return {};
  }
  if ((attributes.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
    return kt::text::NeitherDeviceNorImage(path);
  }
  // Widened before the shift: high part 1 and low part 0 make 4294967296 bytes.
  const uint64_t length =
      (static_cast<uint64_t>(attributes.nFileSizeHigh) << 32) | attributes.nFileSizeLow;
  if (size != 0 && length != size) {
    return kt::text::ImageLengthDiffers(path, length, size);
  }
  if (length % kBlockSize != 0) {
    return kt::text::ImageNotWholeBlocks(path, length, kBlockSize);
  }
  return {};
}
