#include "KtCardName.h"

#include <utility>

#include "KtDriveNaming.h"

KtCardName::KtCardName(std::string typed) {
  if (typed.empty()) {
    return;
  }
  if (drive_naming::IsPath(typed)) {
    path_ = std::move(typed);
    return;
  }
  const char first = typed.front();
  letter_ = first >= 'a' && first <= 'z' ? static_cast<char>(first - 'a' + 'A') : first;
}
