// The FAT partitions of a full layout and the extra image.
#include <stdexcept>
#include <string>

#include "BootRomProfile.h"
#include "CKtCardPrep.h"
#include "CKtExtraComponent.h"
#include "CKtFatPartitionFormatter.h"
#include "CardLayout.h"
#include "EngineMessages.h"
#include "KtDeviceTexts.h"
#include "KtImageCopy.h"
#include "KtInputError.h"

void CKtCardPrep::PrepareFirstFat() {
  formatter =
      std::make_unique<CKtFatPartitionFormatter>(ProfileOf(settings.target).formatterSlotBase);
  formatter->SetDevice(device);
  formatter->SetFirstLabel(engine_text::kFirstFatLabel);
  uint32_t start;
  uint32_t count;
  GetFirstFatRegion(&start, &count);
  formatter->SetFirstStart(start);
  formatter->SetFirstSize(count);
}

void CKtCardPrep::PrepareSecondFat() {
  formatter->SetDevice(device);
  formatter->SetSecondLabel(engine_text::kSecondFatLabel);
  uint32_t start;
  uint32_t count;
  GetSecondFatRegion(&start, &count);
  formatter->SetSecondStart(start);
  formatter->SetSecondSize(count);
}

void CKtCardPrep::FormatFirstFat() {
  Notify(PhaseFirstFat);
  formatter->FormatFirstPartition();
}

void CKtCardPrep::FormatSecondFat() {
  Notify(PhaseSecondFat);
  formatter->FormatSecondPartition();
}

void CKtCardPrep::WriteExtra(uint32_t start) {
  Notify(PhaseExtra);
  const CardPlan& plan = WritingPlan();
  const uint64_t first = start != 0 ? start : (plan.extra ? plan.extra->start : 0);
  try {
    CopyExtra(static_cast<uint32_t>(first), *device);
  } catch (const KtInputError& error) {
    // Found only now, with part of the image on the card.
    throw std::runtime_error(std::string(error.what()) + ": " + kt::text::kCardIncomplete);
  }
}

void CKtCardPrep::CopyExtraTo(const CardPlan& plan, CKtBlockDevice& target) {
  if (plan.extra) {
    CopyExtra(static_cast<uint32_t>(plan.extra->start), target);
  }
}

void CKtCardPrep::CopyExtra(uint32_t first, CKtBlockDevice& target) {
  KtImageCopy copy;
  extra->WriteTo(first, target, copy);
}
