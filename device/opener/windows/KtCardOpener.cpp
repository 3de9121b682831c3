#include "KtCardOpener.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "KtWindowsPaths.h"

// Windows compares names without regard to case.
KtCardIdentity KtCardOpener::IdentifyPath(const std::string& path) {
  using Kind = KtCardIdentity::Kind;
  if (const auto index = kt::windows::PhysicalDriveIndex(path)) {
    return {Kind::kBlockDevice, "drive " + std::to_string(*index)};
  }
  std::string key = "path " + TargetPath(path);
  std::transform(key.begin(), key.end(), key.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  WIN32_FILE_ATTRIBUTE_DATA attributes{};
  if (!::GetFileAttributesExW(kt::windows::WidePath(path).c_str(), GetFileExInfoStandard,
                              &attributes)) {
    const DWORD error = ::GetLastError();
    const bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    return {missing ? Kind::kMissing : Kind::kOther, key};
  }
  const bool file =
      (attributes.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
  return {file ? Kind::kImageFile : Kind::kOther, key};
}
