#pragma once

#include <memory>
#include <string>

#include "CKtDeviceReference.h"
#include "KtForwardingBlockDevice.h"

// What an opened card is made of: the reference that names it and the device on it. Held in
// a base of its own so that both exist before the forwarding device is built on them.
struct KtOpenedCardParts {
  std::unique_ptr<CKtDeviceReference> reference;
  std::unique_ptr<CKtBlockDevice> device;  // refers to the reference, so it goes first
};

// A card as KtCardOpener hands it out: it owns the reference and the device on it, and the
// image file the opener created for this run, if any. The image file is removed again when the
// card goes without having been closed (the run failed) and without a single write having
// reached it: a run refused or stopped before its first write leaves nothing behind. A run that
// closes its card keeps the file, and a file the opener did not create is never removed.
class KtOpenedCard : private KtOpenedCardParts, public KtForwardingBlockDevice {
 public:
  // `createdImage`: the path of the image file created for the card, or "".
  KtOpenedCard(std::unique_ptr<CKtDeviceReference> name, std::unique_ptr<CKtBlockDevice> card,
               std::string createdImage = {});
  ~KtOpenedCard() override;

  using KtForwardingBlockDevice::WriteBlocks;
  void Close() override;
  void WriteBlocks(uint32_t first, uint32_t count, const uint8_t* data) override;

 private:
  std::string createdImage_;
  bool keep_ = false;  // written to, or closed at the end of the run
};
