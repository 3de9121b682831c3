#pragma once

#include <cstdint>
#include <optional>

#include "CKtBase.h"
#include "CKtByteArray.h"
#include "CKtDiskParameters.h"
#include "CardChsGeometry.h"
#include "FatType.h"
#include "FatVolumeParameters.h"
#include "KtOutputSink.h"

// The FAT parameter calculator: for a partition of a device it decides the FAT type,
// computes the volume's parameters and builds the sectors the formatter writes at the start
// of the volume, and the MBR partition entry that describes it. All work happens in the
// constructor; GetErrorCode() is then 0, -33 (a device of 0 blocks, with "ERROR - bad CHS
// solution" printed) or -39 (a partition without a usable layout). The calculator never
// touches the device.
class CKtSDisk : public CKtBase {
 public:
  static constexpr uint32_t kPartitionTableOffset = 446;
  static constexpr uint32_t kPartitionEntrySize = 16;

  // A geometry that cannot be found is warned about on `output` (the card's channel).
  CKtSDisk(uint32_t deviceBlocks, uint32_t partitionBlocks, uint32_t partitionStart,
           uint32_t bytesPerBlock, bool forceFat16, uint32_t tableSlot,
           KtOutputSink& output = KtOutputSink::Dropping());
  CKtSDisk(const CKtSDisk&) = delete;
  CKtSDisk& operator=(const CKtSDisk&) = delete;
  ~CKtSDisk() override;

  FatType GetFatType() const { return type_; }
  // 512-byte images; the FSInfo and third boot sector hold contents for FAT32 only.
  const CKtByteArray& GetBootSector() const { return bootSector_; }
  const CKtByteArray& GetFsInfoSector() const { return fsInfoSector_; }
  const CKtByteArray& GetThirdBootSector() const { return thirdBootSector_; }
  // Zero but for the entry at the table slot and the signature.
  const CKtByteArray& GetPartitionSector() const { return partitionSector_; }
  uint32_t GetRootDirSectors() const { return rootDirSectors_; }

  // The layout the formatter writes and the device geometry; after a successful construction
  // only.
  const FatVolumeParameters& GetVolume() const { return volume_; }
  CardChsGeometry GetGeometry() const {
    return diskParameters_ ? diskParameters_->GetGeometry() : CardChsGeometry{};
  }
  uint32_t GetTableSlot() const { return tableSlot_; }

  // The first FAT entries, written into the first bytes of a FAT's first block. Returns 0.
  int32_t WriteFatHeader(CKtByteArray& sector) const;

 private:
  int32_t ComputeGeometry();
  int32_t BuildBootSectors();
  int32_t BuildPartitionEntry();
  int32_t ComputeRootDirSectors();

  KtOutputSink& output_;
  uint32_t deviceBlocks_;
  uint32_t partitionBlocks_;
  uint32_t partitionStart_;
  uint32_t bytesPerBlock_;
  uint32_t tableSlot_;
  FatType type_;
  std::optional<CKtDiskParameters> diskParameters_;
  FatVolumeParameters volume_;
  uint32_t rootDirSectors_ = 0;
  CKtByteArray bootSector_;
  CKtByteArray fsInfoSector_;
  CKtByteArray thirdBootSector_;
  CKtByteArray partitionSector_;
};
