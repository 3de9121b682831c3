#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>

#include "KtDriveNaming.h"
#include "KtWindowsPaths.h"

namespace {

// The path made absolute, with its links and dot folders resolved as far as they exist; the
// name as given where even that fails.
std::string AbsolutePath(const std::string& name) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(name, error);
  if (error) {
    return name;
  }
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
  return (error ? absolute : resolved).string();
}

}  // namespace

// Windows compares names without regard to case.
std::string drive_naming::CardKey(const std::string& name) {
  const auto lower = [](std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
  };
  if (!IsPath(name)) {
    return "letter " + lower(name.substr(0, 1));
  }
  if (const auto index = kt::windows::PhysicalDriveIndex(name)) {
    return "drive " + std::to_string(*index);
  }
  return "path " + lower(AbsolutePath(name));
}
