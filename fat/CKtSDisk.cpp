/*
 * Computes a FAT volume's layout and builds its boot sectors and partition entry in memory. The
 * constructor runs four steps that pass results on through members: the device geometry goes into
 * the boot sector and the CHS fields, and the volume layout supplies the boot sector and the root
 * directory size. The first failing step ends the run and leaves its code in errorCode_, so
 * callers check that before using the results.
 */
#include "CKtSDisk.h"

#include <optional>

#include "ByteFields.h"
#include "FatSectorImages.h"
#include "KtErrorCodes.h"
#include "KtOutputSink.h"

namespace {

constexpr uint32_t kTableSlots = 4;
constexpr uint8_t kBootIndicator = 0x80;

uint8_t PartitionType(FatType type) {
  switch (type) {
    case FatType::kFat12:
      return 0x01;
    case FatType::kFat16:
      return 0x06;
    case FatType::kFat32:
      return 0x0B;
  }
  return 0;
}

// Sector numbers past 32 bits all lie beyond the calculator's geometry, where they convert
// to one fixed address.
uint32_t SectorNumber(uint64_t value) {
  // A partition ending at block 0x100000000 would otherwise wrap to sector 0, which SectorToChs
  // rejects; clamped, it converts to (1022, 254, 63).
  return value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value);
}

}  // namespace

// The FAT type follows from the size of the whole device, not of the partition, and is fixed here
// before the steps that read it.
CKtSDisk::CKtSDisk(uint32_t deviceBlocks, uint32_t partitionBlocks, uint32_t partitionStart,
                   uint32_t bytesPerBlock, bool forceFat16, uint32_t tableSlot,
                   KtOutputSink& output)
    : CKtBase("CKtDisk"),
      output_(output),
      deviceBlocks_(deviceBlocks),
      partitionBlocks_(partitionBlocks),
      partitionStart_(partitionStart),
      bytesPerBlock_(bytesPerBlock),
      tableSlot_(tableSlot),
      type_(fat_volume::ChooseType(deviceBlocks, bytesPerBlock, forceFat16)),
      bootSector_(fat_images::kImageSize),
      fsInfoSector_(fat_images::kImageSize),
      thirdBootSector_(fat_images::kImageSize),
      partitionSector_(fat_images::kImageSize) {
  // The order is binding: the second and third steps dereference diskParameters_, which the first
  // one fills, and the last reads volume_, which the second one fills.
  for (int32_t (CKtSDisk::*step)() :
       {&CKtSDisk::ComputeGeometry, &CKtSDisk::BuildBootSectors, &CKtSDisk::BuildPartitionEntry,
        &CKtSDisk::ComputeRootDirSectors}) {
    errorCode_ = (this->*step)();
    if (errorCode_ != kt::kSuccess) {
      return;
    }
  }
}

CKtSDisk::~CKtSDisk() = default;

int32_t CKtSDisk::ComputeGeometry() {
  // The geometry covers the whole device because the CHS addresses in the partition entry count
  // from the device's start, not the partition's.
  diskParameters_ = CKtDiskParameters::ForCalculator(deviceBlocks_);
  if (!diskParameters_) {
    output_.PrintWarning("ERROR - bad CHS solution\r\n");
    return kt::kBadChsSolution;
  }
  return kt::kSuccess;
}

// A partition without a usable layout (no cluster size for its size, or too small for its
// reserved sectors, FATs and root directory) is refused here, before any image exists, so
// the formatter writes nothing for it.
int32_t CKtSDisk::BuildBootSectors() {
  const std::optional<FatVolumeParameters> volume =
      fat_volume::Compute(type_, partitionBlocks_, bytesPerBlock_);
  // Slot 3 is the last that fits: its entry covers bytes 494 to 509, and a slot 4 would start on
  // the signature at byte 510.
  if (!volume || tableSlot_ >= kTableSlots) {
    return kt::kInvalidFileSystemRequest;
  }
  volume_ = *volume;
  fat_images::BuildBootSector(volume_, diskParameters_->GetGeometry(), partitionStart_,
                              bootSector_);
  if (type_ == FatType::kFat32) {
    fat_images::BuildFsInfoSector(fsInfoSector_);
    fat_images::BuildThirdBootSector(thirdBootSector_);
  }
  return kt::kSuccess;
}

int32_t CKtSDisk::BuildPartitionEntry() {
  const CKtDiskParameters& parameters = *diskParameters_;
  const uint32_t at = kPartitionTableOffset + kPartitionEntrySize * tableSlot_;
  ChsAddress address;
  partitionSector_.SetAt(at, kBootIndicator);
  // Sector numbers count from 1, so a partition of 1000 blocks from block 2048 runs from sector
  // 2049 to sector 3048.
  parameters.SectorToChs(SectorNumber(uint64_t{partitionStart_} + 1), address);
  CKtDiskParameters::PackChs(address, partitionSector_.ElementAt(at + 1));
  partitionSector_.SetAt(at + 4, PartitionType(type_));
  parameters.SectorToChs(SectorNumber(uint64_t{partitionStart_} + partitionBlocks_), address);
  CKtDiskParameters::PackChs(address, partitionSector_.ElementAt(at + 5));
  byte_fields::PutLe32(partitionSector_, at + 8, partitionStart_);
  byte_fields::PutLe32(partitionSector_, at + 12, partitionBlocks_);
  fat_images::PutSignature(partitionSector_);
  return kt::kSuccess;
}

int32_t CKtSDisk::ComputeRootDirSectors() {
  rootDirSectors_ = volume_.rootDirSectors;
  return kt::kSuccess;
}

// Fills the caller's buffer instead of a member, since the formatter needs it in a block of the
// device's own size.
int32_t CKtSDisk::WriteFatHeader(CKtByteArray& sector) const {
  fat_images::WriteFatHeader(type_, sector);
  return kt::kSuccess;
}
