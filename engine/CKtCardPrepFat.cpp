// The FAT partitions of a full layout, the files put into the first, and the extra image.
#include <ctime>
#include <stdexcept>
#include <unordered_map>

#include "BootRomProfile.h"
#include "CKtCardPrep.h"
#include "CKtExtraComponent.h"
#include "CKtFatPartitionFormatter.h"
#include "CardLayout.h"
#include "EngineMessages.h"
#include "KtImageCopy.h"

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
  if (settings.formatFat && filesToPut && !filesToPut->empty()) {
    formatter->SetFirstFiles(filesToPut, putStamp);
  }
}

void CKtCardPrep::PutFiles(std::vector<FatFile> files) {
  filesToPut = std::make_shared<const std::vector<FatFile>>(std::move(files));
  putArea.reset();  // it refers to the files it was made with
  putStamp = FatTimestamp::Local(std::time(nullptr));
}

void CKtCardPrep::CheckPutFiles() const {
  if (!filesToPut || filesToPut->empty()) {
    return;
  }
  switch (runKind) {
    case CardPlan::Kind::DirectWrite:
      throw std::runtime_error(engine_text::kPutDirectWrite);
    case CardPlan::Kind::Update:
      throw std::runtime_error(engine_text::kPutUpdate);
    case CardPlan::Kind::FullLayout:
      if (!settings.formatFat) {
        throw std::runtime_error(engine_text::kPutNoFormat);
      }
      break;
  }
}

void CKtCardPrep::PlanPutFiles() {
  if (!filesToPut || filesToPut->empty() || !settings.formatFat) {
    return;
  }
  uint32_t start;
  uint32_t count;
  GetFirstFatRegion(&start, &count);
  putArea = formatter->FirstPartitionArea();
  const FormattedArea& area = *putArea;
  std::unordered_map<const std::vector<uint8_t>*, const FatPlacedRun*> fileRuns;
  for (const FatPlacedRun& run : area.runs) {
    if (run.fileBytes != nullptr) {
      fileRuns[run.fileBytes] = &run;
    }
    const CardPlan::Blocks blocks{uint64_t{start} + run.firstBlock, run.blocks};
    std::string what;
    if (!run.folder) {
      what = engine_text::kWritePutFile + run.path;
    } else if (run.path == "/") {
      what = engine_text::kWritePutRoot;
    } else {
      what = engine_text::kWritePutFolder + run.path.substr(0, run.path.size() - 1);
    }
    plannedFileWrites.push_back({CardPlan::Part::File, what, blocks});
  }
  for (const FatFile& file : *filesToPut) {
    CardPlan::PutFile planned{file.path, file.bytes.size(), {}};
    if (const auto found = fileRuns.find(&file.bytes); found != fileRuns.end()) {
      planned.blocks = {uint64_t{start} + found->second->firstBlock, found->second->blocks};
    }
    plannedFiles.push_back(planned);
  }
}

// Adds the second partition to the formatter PrepareFirstFat made, so both share one calculator.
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
  CopyExtra(static_cast<uint32_t>(first), *device);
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
