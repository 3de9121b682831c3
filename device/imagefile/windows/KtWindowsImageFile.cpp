#include "KtWindowsImageFile.h"

#include <windows.h>

#include "KtDeviceTexts.h"
#include "KtImageFileTexts.h"
#include "KtWindowsPaths.h"

std::string KtWindowsImageFile::Prepare(const std::string& path, uint64_t size) {
  if (kt::windows::PhysicalDriveIndex(path)) {
    return size == 0 ? std::string() : kt::text::SizeOnBlockDevice(path);
  }
  const std::wstring wide = kt::windows::WidePath(path);
  WIN32_FILE_ATTRIBUTE_DATA attributes{};
  if (!::GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &attributes)) {
    return {};
  }
  if ((attributes.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
    return kt::text::NeitherDeviceNorImage(path);
  }
  const uint64_t length =
      (static_cast<uint64_t>(attributes.nFileSizeHigh) << 32) | attributes.nFileSizeLow;
  if (size != 0 && length != size) {
    return kt::text::ImageLengthDiffers(path, length, size);
  }
  if (length == 0) {
    return kt::text::ImageEmpty(path);
  }
  if (length % kBlockSize != 0) {
    return kt::text::ImageNotWholeBlocks(path, length, kBlockSize);
  }
  return {};
}
