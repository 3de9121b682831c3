#include "KtCardOpener.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "CKtDevicePath.h"
#include "CKtDriveLetter.h"
#include "CKtNTScsiBlockDevice.h"
#include "KtBlankCard.h"
#include "KtDiskList.h"
#include "KtImageFileMaker.h"
#include "KtOpenedCard.h"

namespace {

// As the system does, a chain of links longer than this leads nowhere.
constexpr int kMaxLinks = 40;

void ThrowIfRefused(const std::string& refusal) {
  if (!refusal.empty()) {
    throw std::runtime_error(refusal);
  }
}

}  // namespace

KtCardOpener::KtCardOpener(KtStorageFactory storage) : storage_(std::move(storage)) {}

KtCardOpener::~KtCardOpener() = default;

KtCardIdentity KtCardOpener::Identify(const KtCardName& name) {
  const std::lock_guard<std::mutex> lock(identifiedLock_);
  const auto [found, added] = identified_.try_emplace(name.Text());
  if (added) {
    found->second = name.IsPath() ? IdentifyPath(name.Path())
                                  : KtCardIdentity{KtCardIdentity::Kind::kDriveLetter,
                                                   std::string("letter ") + name.Letter()};
  }
  return found->second;
}

std::unique_ptr<CKtBlockDevice> KtCardOpener::Open(const KtCardName& name, uint64_t imageSize,
                                                   KtCardUse use) {
  std::unique_ptr<CKtDeviceReference> reference;
  if (name.IsPath()) {
    reference = std::make_unique<CKtDevicePath>(name.Path(), imageSize);
  } else {
    reference = std::make_unique<CKtDriveLetter>(name.Letter());
  }

  std::string createdImage;
  if (imageSize != 0 && use != KtCardUse::kReport &&
      Identify(name).kind == KtCardIdentity::Kind::kMissing) {
    if (use == KtCardUse::kDryRun) {
      ThrowIfRefused(image_file_maker::Refusal(name.Path(), imageSize));
      auto blank = std::make_unique<KtBlankCard>(reference.get(), imageSize);
      return std::make_unique<KtOpenedCard>(std::move(reference), std::move(blank));
    }
    // Made new: should something have appeared at the path since, the creation refuses it.
    ThrowIfRefused(image_file_maker::Create(name.Path(), imageSize));
    createdImage = name.Path();
  }

  auto device = std::make_unique<CKtNTScsiBlockDevice>(reference.get(), storage_);
  CKtNTScsiBlockDevice& opening = *device;
  opening.AllowFixedDisk(allowFixedDisks_);
  auto card = std::make_unique<KtOpenedCard>(std::move(reference), std::move(device), createdImage);
  // A refusal from here on leaves through the card, which removes the file it created.
  opening.OpenDrive(use == KtCardUse::kWrite ? KtOpenMode::kWrite : KtOpenMode::kReadOnly);
  return card;
}

std::vector<KtListedDisk> KtCardOpener::ListDisks() {
  const std::unique_ptr<KtStorageSystem> system = storage_ ? storage_() : nullptr;
  return system != nullptr ? KtDiskList::Read(*system) : std::vector<KtListedDisk>{};
}

std::string KtCardOpener::TargetPath(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::path target = fs::absolute(path, error);
  if (error) {
    return path;
  }
  for (int links = 0; links < kMaxLinks && fs::is_symlink(fs::symlink_status(target, error));
       ++links) {
    const fs::path next = fs::read_symlink(target, error);
    if (error) {
      break;
    }
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  const fs::path resolved = fs::weakly_canonical(target, error);
  return (error ? target : resolved).string();
}
