#include "KtOpenedCard.h"

#include <utility>

#include "KtImageFileMaker.h"

KtOpenedCard::KtOpenedCard(std::unique_ptr<CKtDeviceReference> name,
                           std::unique_ptr<CKtBlockDevice> card, std::string createdImage)
    : KtOpenedCardParts{std::move(name), std::move(card)},
      KtForwardingBlockDevice(*KtOpenedCardParts::device),
      createdImage_(std::move(createdImage)) {}

KtOpenedCard::~KtOpenedCard() {
  device.reset();  // closes the file before it may be removed
  if (!createdImage_.empty() && !keep_) {
    image_file_maker::Remove(createdImage_);
  }
}

void KtOpenedCard::Close() {
  KtForwardingBlockDevice::Close();
  keep_ = true;
}

void KtOpenedCard::WriteBlocks(uint32_t first, uint32_t count, const uint8_t* data) {
  keep_ = true;
  KtForwardingBlockDevice::WriteBlocks(first, count, data);
}
