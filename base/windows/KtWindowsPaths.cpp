#include "KtWindowsPaths.h"

#include <windows.h>

#include <cctype>

namespace kt::windows {

namespace {

constexpr char kPhysicalDrive[] = "physicaldrive";
constexpr uint32_t kMaxIndex = 999;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

std::wstring VolumePath(char16_t letter) {
  std::wstring path = L"\\\\.\\";
  path += static_cast<wchar_t>(letter);
  path += L':';
  return path;
}

std::wstring PhysicalDrivePath(uint32_t index) {
  return L"\\\\.\\PhysicalDrive" + std::to_wstring(index);
}

std::optional<uint32_t> PhysicalDriveIndex(const std::string& path) {
  const std::string::size_type nameLength = sizeof kPhysicalDrive - 1;
  if (path.size() <= 4 + nameLength || !IsSeparator(path[0]) || !IsSeparator(path[1]) ||
      path[2] != '.' || !IsSeparator(path[3])) {
    return std::nullopt;
  }
  for (std::string::size_type i = 0; i < nameLength; ++i) {
    if (std::tolower(static_cast<unsigned char>(path[4 + i])) != kPhysicalDrive[i]) {
      return std::nullopt;
    }
  }
  uint32_t index = 0;
  for (std::string::size_type i = 4 + nameLength; i < path.size(); ++i) {
    const char c = path[i];
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    index = index * 10 + static_cast<uint32_t>(c - '0');
    if (index > kMaxIndex) {
      return std::nullopt;
    }
  }
  return index;
}

std::wstring WidePath(const std::string& path) {
  if (path.empty()) {
    return {};
  }
  const int length =
      ::MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
  if (length <= 0) {
    return {};
  }
  std::wstring wide(static_cast<std::wstring::size_type>(length), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), wide.data(), length);
  return wide;
}

}  // namespace kt::windows
