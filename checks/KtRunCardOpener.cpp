/*
 * Creates the blank card on the caller's reference and passes its ownership back.
 */
#include "KtRunCardOpener.h"

#include "KtBlankCard.h"

std::unique_ptr<CKtBlockDevice> KtRunCardOpener::MakeBlankCard(CKtDeviceReference& reference,
                                                               uint64_t bytes) {
  return std::make_unique<KtBlankCard>(&reference, bytes);
}
