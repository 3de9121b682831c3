#pragma once

#include <cstdint>
#include <memory>

#include "KtCardOpener.h"

// Opens the cards of a run: the dry run of an image file not yet created plans on the blank
// card (KtBlankCard).
class KtRunCardOpener final : public KtCardOpener {
 public:
  using KtCardOpener::KtCardOpener;

 protected:
  std::unique_ptr<CKtBlockDevice> MakeBlankCard(CKtDeviceReference& reference,
                                                uint64_t bytes) override;
};
