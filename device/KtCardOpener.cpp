#include "KtCardOpener.h"

#include <stdexcept>
#include <utility>

#include "CKtDevicePath.h"
#include "CKtDriveLetter.h"
#include "CKtNTScsiBlockDevice.h"
#include "KtDiskList.h"
#include "KtDriveNaming.h"
#include "KtImageFileMaker.h"
#include "KtOpenedCard.h"

namespace {

void ThrowIfRefused(const std::string& refusal) {
  if (!refusal.empty()) {
    throw std::runtime_error(refusal);
  }
}

}  // namespace

KtCardOpener::KtCardOpener(StorageFactory storage) : storage_(std::move(storage)) {}

KtCardOpener::~KtCardOpener() = default;

std::unique_ptr<CKtBlockDevice> KtCardOpener::Open(const std::string& name, uint64_t imageSize,
                                                   KtCardUse use) {
  const bool isPath = drive_naming::IsPath(name);
  std::unique_ptr<CKtDeviceReference> reference;
  if (isPath) {
    reference = std::make_unique<CKtDevicePath>(name, imageSize);
  } else {
    reference = std::make_unique<CKtDriveLetter>(name.empty() ? '\0' : name.front());
  }

  std::string createdImage;
  if (isPath && imageSize != 0 && use != KtCardUse::kReport && image_file_maker::Missing(name)) {
    if (use == KtCardUse::kDryRun) {
      ThrowIfRefused(image_file_maker::Refusal(name, imageSize));
      std::unique_ptr<CKtBlockDevice> blank = MakeBlankCard(*reference, imageSize);
      return std::make_unique<KtOpenedCard>(std::move(reference), std::move(blank));
    }
    ThrowIfRefused(image_file_maker::Create(name, imageSize));
    createdImage = name;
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
