#pragma once

#include <cstdint>
#include <string>

#include "CKtByteArray.h"
#include "CardChsGeometry.h"
#include "FatVolumeParameters.h"

// The fixed sectors at the start of a FAT volume, built into zero-filled 512-byte arrays,
// and the first entries of a FAT.
namespace fat_images {

constexpr uint32_t kImageSize = 512;
constexpr uint32_t kSignatureOffset = 510;
constexpr uint8_t kMediaDescriptor = 0xF8;
// Where the FAT32 boot sector places the FSInfo sector and the backup boot sectors.
constexpr uint32_t kFsInfoSector = 1;
constexpr uint32_t kBackupBootSector = 6;
// Where the FSInfo sector keeps the free cluster count, the next free cluster behind it.
constexpr uint32_t kFsInfoFreeCount = 488;
constexpr uint32_t kFsInfoNextFree = 492;
// The boot sector's byte after the drive number (FAT12 and FAT16: 0x25; FAT32: 0x41), written
// 0: a system sets its bit 0 while it has the volume mounted for writing, and clears it when
// the volume is unmounted cleanly (the volume's dirty flag).
constexpr uint32_t kFat16StateOffset = 0x25;
constexpr uint32_t kFat32StateOffset = 0x41;
constexpr uint8_t kDirtyFlag = 0x01;

void PutSignature(CKtByteArray& image);

// The boot sector (no boot code, no label) of a volume at partitionStart.
void BuildBootSector(const FatVolumeParameters& volume, const CardChsGeometry& geometry,
                     uint32_t partitionStart, CKtByteArray& image);

// FAT32: the free cluster count and next free cluster are left unknown (0xFFFFFFFF).
void BuildFsInfoSector(CKtByteArray& image);

// FAT32: the third sector of the boot record, empty but for its signature.
void BuildThirdBootSector(CKtByteArray& image);

// Entries 0 and 1 (and for FAT32 entry 2, the end of the root directory's chain) at the
// start of the first block of a FAT copy.
void WriteFatHeader(FatType type, CKtByteArray& sector);

// The volume label entry at the start of the root directory's first block: the label's
// characters (at most 11, no blank padding) and the volume label attribute.
void PutVolumeLabelEntry(const std::string& label, CKtByteArray& block);

}  // namespace fat_images
