// The FAT partitions of a full layout and the extra image.
#include "CKtCardPrep.h"
#include "CKtExtraComponent.h"
#include "CKtFatPartitionFormatter.h"
#include "CardLayout.h"
#include "EngineMessages.h"
#include "KtImageCopy.h"

void CKtCardPrep::PrepareFirstFat() {
  // The table slot base of the formatter's calculator: 1 for the Windows CE targets.
  formatter = std::make_unique<CKtFatPartitionFormatter>(
      static_cast<uint8_t>(layout::IsWinCeTarget(settings.target) ? 1 : 0));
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
  uint32_t first = start;
  if (first == 0) {
    GetExtraRegion(&first, nullptr);
  }
  KtImageCopy copy;
  extra->WriteTo(first, *device, copy);
}
