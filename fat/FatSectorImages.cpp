/*
 * Fills in the boot sector, the FSInfo sector and the first entries of a FAT and of the root
 * directory, each in a block the caller passes in. BuildBootSector writes the fields shared by all
 * three types first, then the drive number, type text and signature at offsets that depend on the
 * type. Bytes that should be zero are not written, so the arrays must arrive zero-filled. No state
 * is kept between calls.
 */
#include "FatSectorImages.h"

#include <algorithm>
#include <array>

#include "ByteFields.h"

namespace fat_images {
namespace {

using byte_fields::PutLe16;
using byte_fields::PutLe32;
using byte_fields::PutText;

constexpr std::array<uint8_t, 3> kJump = {0xEB, 0x3E, 0x90};
constexpr char kOemName[] = "MSWIN4.1";
constexpr uint32_t kDriveNumber = 0x80;
constexpr uint32_t kExtendedBootSignature = 0x29;
constexpr uint32_t kRootDirCluster = 2;
constexpr uint32_t kFsTypeLength = 8;
constexpr uint32_t kLabelLength = 11;
constexpr uint8_t kVolumeLabelAttribute = 0x08;

// The total-sectors value goes into the 16-bit field while it stays below 32 MiB.
constexpr uint64_t kSmallVolumeBytes = 32ull * 1024 * 1024;

const char* FileSystemType(FatType type) {
  switch (type) {
    case FatType::kFat12:
      return "FAT12   ";
    case FatType::kFat16:
      return "FAT16   ";
    case FatType::kFat32:
      return "FAT32   ";
  }
  return "";
}

// The fields shared by FAT12, FAT16 and FAT32 (offsets 0 to 35).
void PutCommonFields(const FatVolumeParameters& v, const CardChsGeometry& geometry,
                     uint32_t partitionStart, CKtByteArray& image) {
  image.SetBytes(kJump.data(), static_cast<uint32_t>(kJump.size()), 0);
  PutText(image, 3, kOemName, 8);
  PutLe16(image, 11, static_cast<uint16_t>(v.bytesPerBlock));
  image.SetAt(13, static_cast<uint8_t>(v.sectorsPerCluster));
  PutLe16(image, 14, static_cast<uint16_t>(v.reservedSectors));
  image.SetAt(16, static_cast<uint8_t>(v.numberOfFats));
  PutLe16(image, 17, static_cast<uint16_t>(v.rootEntries));
  // With 512-byte blocks the limit is 65536: a partition of 65535 blocks still fits the 16-bit
  // field, one of 65536 goes to the 32-bit field. The field not used stays 0, which sends a reader
  // to the other one. The block size must not be 0 here.
  if (v.partitionBlocks < kSmallVolumeBytes / v.bytesPerBlock) {
    PutLe16(image, 19, static_cast<uint16_t>(v.partitionBlocks));
  } else {
    PutLe32(image, 32, v.partitionBlocks);
  }
  image.SetAt(21, kMediaDescriptor);
  // For FAT32 this field stays 0 and the FAT size goes into the 32-bit field at offset 36 instead.
  if (v.type != FatType::kFat32) {
    PutLe16(image, 22, static_cast<uint16_t>(v.fatSize));
  }
  PutLe16(image, 24, geometry.sectorsPerTrack);
  PutLe16(image, 26, geometry.heads);
  PutLe32(image, 28, partitionStart);
}

// Drive number, extended boot signature, serial 0, label left zero, file-system type.
void PutExtendedFields(FatType type, uint32_t at, CKtByteArray& image) {
  // The caller passes the offset just before the state byte: 0x24 for FAT12 and FAT16, 0x40 for
  // FAT32. The type text thus lands at 0x36 or 0x52.
  image.SetAt(at, kDriveNumber);
  image.SetAt(at + 2, kExtendedBootSignature);
  PutText(image, at + 18, FileSystemType(type), kFsTypeLength);
}

}  // namespace

void PutSignature(CKtByteArray& image) {
  image.SetAt(kSignatureOffset, 0x55);
  image.SetAt(kSignatureOffset + 1, 0xAA);
}

void BuildBootSector(const FatVolumeParameters& volume, const CardChsGeometry& geometry,
                     uint32_t partitionStart, CKtByteArray& image) {
  PutCommonFields(volume, geometry, partitionStart, image);
  if (volume.type == FatType::kFat32) {
    PutLe32(image, 36, volume.fatSize);
    PutLe32(image, 44, kRootDirCluster);
    PutLe16(image, 48, kFsInfoSector);
    PutLe16(image, 50, kBackupBootSector);
    PutExtendedFields(volume.type, kFat32StateOffset - 1, image);
  } else {
    PutExtendedFields(volume.type, kFat16StateOffset - 1, image);
  }
  PutSignature(image);
}

void BuildFsInfoSector(CKtByteArray& image) {
  PutLe32(image, 0, 0x41615252);
  PutLe32(image, 484, 0x61417272);
  PutLe32(image, kFsInfoFreeCount, 0xFFFFFFFF);
  PutLe32(image, kFsInfoNextFree, 0xFFFFFFFF);
  // Stored low byte first, this puts 0x55 at offset 510 and 0xAA at 511, the same bytes
  // PutSignature writes.
  PutLe32(image, 508, 0xAA550000);
}

void BuildThirdBootSector(CKtByteArray& image) { PutSignature(image); }

void WriteFatHeader(FatType type, CKtByteArray& sector) {
  switch (type) {
    case FatType::kFat12:
      // Two 12-bit entries share these three bytes: F8 FF FF reads as 0xFF8 and 0xFFF.
      sector.SetAt(0, kMediaDescriptor);
      sector.SetAt(1, 0xFF);
      sector.SetAt(2, 0xFF);
      break;
    case FatType::kFat16:
      PutLe16(sector, 0, 0xFF00 | kMediaDescriptor);
      PutLe16(sector, 2, 0xFFFF);
      break;
    case FatType::kFat32:
      PutLe32(sector, 0, 0x0FFFFF00 | kMediaDescriptor);
      PutLe32(sector, 4, 0x0FFFFFFF);
      // Ends the chain at cluster 2, so it must agree with kRootDirCluster in the boot sector.
      PutLe32(sector, 8, 0x0FFFFFFF);
      break;
  }
}

void PutVolumeLabelEntry(const std::string& label, CKtByteArray& block) {
  // The cut at 11 characters keeps a long label out of the attribute byte and the fields behind
  // it.
  const auto length = static_cast<uint32_t>(std::min<size_t>(label.size(), kLabelLength));
  PutText(block, 0, label.data(), length);
  block.SetAt(kLabelLength, kVolumeLabelAttribute);
}

}  // namespace fat_images
