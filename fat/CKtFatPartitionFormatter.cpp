/*
 * Lays out a fresh FAT volume in one of two partitions, either writing it to the card or returning
 * it as bytes for comparison. Each request goes through Prepare, which fits the partition to the
 * device and builds a CKtSDisk for it. Lay then produces the writes in order and hands them to two
 * callbacks: Format's send them to a VerifiedRunWriter, Area's copy them into memory. The device,
 * and the partition's start and size, must be set before a request.
 */
#include "CKtFatPartitionFormatter.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "CKtSDisk.h"
#include "FatPlacement.h"
#include "FatSectorImages.h"
#include "KtErrorCodes.h"
#include "VerifiedRunWriter.h"
#include "kt_error.h"

namespace {

// One write of the reserved area: an image from the start of a zero-filled buffer of whole
// blocks, or (image null) one zero block.
struct ReservedWrite {
  // Counted from the partition's start, not from the card's.
  uint32_t block;
  // Borrowed from the CKtSDisk, so a list of these must not outlive it.
  const CKtByteArray* image;
};

std::vector<ReservedWrite> ReservedWrites(const CKtSDisk& disk) {
  const FatVolumeParameters& volume = disk.GetVolume();
  if (volume.type != FatType::kFat32) {
    return {{0, &disk.GetBootSector()}};
  }
  // Boot sector, FSInfo and third boot sector, then zero blocks up to the backup copy of the
  // three at the backup boot sector, then zero blocks up to the end of the reserved area.
  std::vector<ReservedWrite> writes;
  // The first pass covers the blocks before the backup boot sector, the second those from there to
  // the end of the reserved area; each pass zeroes what its three images leave.
  const uint32_t copyStarts[] = {0, fat_images::kBackupBootSector};
  const uint32_t copyEnds[] = {fat_images::kBackupBootSector, volume.reservedSectors};
  for (size_t copy = 0; copy < 2; ++copy) {
    const uint32_t at = copyStarts[copy];
    writes.push_back({at, &disk.GetBootSector()});
    writes.push_back({at + 1, &disk.GetFsInfoSector()});
    writes.push_back({at + 2, &disk.GetThirdBootSector()});
    for (uint32_t block = at + 3; block < copyEnds[copy]; ++block) {
      writes.push_back({block, nullptr});
    }
  }
  return writes;
}

// The reserved area as the card ends up holding it after its writes in order. With blocks of
// 512 bytes or more each image fills the start of its block; smaller blocks make an image
// span several, and later writes overlay the earlier ones.
void ComposeReservedArea(const CKtSDisk& disk, uint32_t blockSize, CKtByteArray& area) {
  // Rounds an image up to whole blocks: 512 bytes would span 512 with 128-byte blocks, but 4096
  // with 4096-byte blocks.
  const uint64_t imageSpan =
      static_cast<uint64_t>((fat_images::kImageSize - 1) / blockSize + 1) * blockSize;
  uint8_t* bytes = area.Data();
  const uint64_t areaSize = area.GetSize();
  for (const ReservedWrite& write : ReservedWrites(disk)) {
    const uint64_t at = static_cast<uint64_t>(write.block) * blockSize;
    if (at >= areaSize) {
      continue;
    }
    const uint64_t span = std::min(write.image != nullptr ? imageSpan : blockSize, areaSize - at);
    // Zeroing comes before the copy, so that the rest of the span holds neither an earlier
    // overlapping write nor stale bytes.
    std::fill_n(bytes + at, span, uint8_t{0});
    if (write.image != nullptr) {
      std::copy_n(write.image->Data(), std::min<uint64_t>(write.image->GetSize(), span),
                  bytes + at);
    }
  }
}

}  // namespace

CKtFatPartitionFormatter::CKtFatPartitionFormatter(uint8_t tableSlotBase)
    : tableSlotBase_(tableSlotBase) {}

CKtFatPartitionFormatter::~CKtFatPartitionFormatter() = default;

void CKtFatPartitionFormatter::SetDevice(CKtBlockDevice* device) { device_ = device; }
void CKtFatPartitionFormatter::SetFirstLabel(const std::string& label) { first_.label = label; }
void CKtFatPartitionFormatter::SetSecondLabel(const std::string& label) { second_.label = label; }
void CKtFatPartitionFormatter::SetForceFat16(bool flag) { forceFat16_ = flag; }
void CKtFatPartitionFormatter::SetFirstStart(uint32_t block) { first_.start = block; }
void CKtFatPartitionFormatter::SetFirstSize(uint32_t blocks) { first_.size = blocks; }
void CKtFatPartitionFormatter::SetSecondStart(uint32_t block) { second_.start = block; }
void CKtFatPartitionFormatter::SetSecondSize(uint32_t blocks) { second_.size = blocks; }
// Only the first partition has a setter for files; the second's pointer stays null, so Lay formats
// it as an empty volume.
void CKtFatPartitionFormatter::SetFirstFiles(std::shared_ptr<const std::vector<FatFile>> files,
                                             FatTimestamp stamp) {
  first_.files = std::move(files);
  first_.stamp = stamp;
}

void CKtFatPartitionFormatter::FormatFirstPartition() { Format(first_, tableSlotBase_); }
void CKtFatPartitionFormatter::FormatSecondPartition() { Format(second_, tableSlotBase_ + 1); }

void CKtFatPartitionFormatter::GetFirstPartitionEntry(uint8_t* entry) {
  GetEntry(first_, tableSlotBase_, entry);
}
void CKtFatPartitionFormatter::GetSecondPartitionEntry(uint8_t* entry) {
  GetEntry(second_, tableSlotBase_ + 1, entry);
}

CKtBlockDevice& CKtFatPartitionFormatter::Device() const {
  if (device_ == nullptr) {
    throw std::logic_error("FAT formatter used without a device");
  }
  return *device_;
}

std::unique_ptr<CKtSDisk> CKtFatPartitionFormatter::Prepare(Partition& partition,
                                                            uint32_t tableSlot) {
  const uint32_t blockCount = Device().GetBlockCount();
  // A start past the device's end leaves nothing to shorten the partition to.
  if (partition.start > blockCount) {
    throw kt_error(kt::kInvalidFileSystemRequest);
  }
  // The sum is taken in 64 bits so that a large size cannot wrap past the check. On a device of
  // 1000 blocks, start 900 and size 200 are cut to 100; start 1000 leaves size 0 for the
  // calculator to judge. The cut size stays in the settings until the size is set again.
  if (static_cast<uint64_t>(partition.start) + partition.size > blockCount) {
    partition.size = blockCount - partition.start;
  }
  const uint32_t blockSize = Device().GetBlockSize();
  auto disk = std::make_unique<CKtSDisk>(blockCount, partition.size, partition.start, blockSize,
                                         forceFat16_, tableSlot, Device().Output());
  // The constructor reports a refused partition through its error code, so this check must come
  // before anything reads the volume's parameters.
  ThrowIfError(disk->GetErrorCode());
  return disk;
}

// Builds the calculator's whole partition sector and copies one entry out of it. The slot given to
// Prepare and the slot in the offset must be the same, or the copy would come from another entry.
void CKtFatPartitionFormatter::GetEntry(Partition& partition, uint32_t tableSlot, uint8_t* entry) {
  const std::unique_ptr<CKtSDisk> disk = Prepare(partition, tableSlot);
  ThrowIfError(disk->GetPartitionSector().GetBytes(
      entry, CKtSDisk::kPartitionEntrySize,
      CKtSDisk::kPartitionTableOffset + CKtSDisk::kPartitionEntrySize * tableSlot));
}

// Format and Area share this one sequence, which keeps the bytes to compare in step with the bytes
// written; a change to the layout belongs here, not in either of them. The callbacks receive block
// numbers on the card, whereas the volume's parameters and the placed runs count from the
// partition's start, hence the start added throughout.
template <typename Whole, typename Zeroed>
void CKtFatPartitionFormatter::Lay(const CKtSDisk& disk, const Partition& partition,
                                   uint32_t blockSize, Whole area, Zeroed zeroed,
                                   FatPlacement* placed) {
  const FatVolumeParameters& volume = disk.GetVolume();
  const uint32_t start = partition.start;

  CKtByteArray labelEntry(blockSize);
  fat_images::PutVolumeLabelEntry(partition.label, labelEntry);
  FatPlacement placement;
  const bool files = partition.files != nullptr && !partition.files->empty();
  if (files) {
    // Placing the files comes before the first callback, so that files which are refused raise
    // their error while the card is still untouched.
    placement = fat_placement::Place(volume, labelEntry.Data(), *partition.files, partition.stamp);
  }

  CKtByteArray reservedArea(volume.reservedSectors * blockSize);
  ComposeReservedArea(disk, blockSize, reservedArea);
  area(start, reservedArea.Data(), reservedArea.GetSize());

  CKtByteArray fatHeader(blockSize);
  disk.WriteFatHeader(fatHeader);
  for (uint32_t copy = 0; copy < volume.numberOfFats; ++copy) {
    // The copies lie back to back behind the reserved area: start 100, 32 reserved blocks and a
    // FAT of 50 blocks put them at 132 and 182.
    const uint32_t first = start + volume.reservedSectors + copy * volume.fatSize;
    if (files) {
      zeroed(first, volume.fatSize, placement.fatLead.data(), placement.fatLead.size());
    } else {
      zeroed(first, volume.fatSize, fatHeader.Data(), fatHeader.GetSize());
    }
  }

  const uint32_t rootStart = start + volume.RootDirStart();
  if (files) {
    zeroed(rootStart, disk.GetRootDirSectors(), placement.root.data(), placement.root.size());
    for (const FatPlacedRun& run : placement.runs) {
      // A run without file bytes carries its own ready-made image, already complete, and goes out
      // in one piece.
      if (run.fileBytes == nullptr) {
        area(start + run.firstBlock, run.image.data(), run.image.size());
        continue;
      }
      // A file's whole blocks from its own bytes, then its last block and the rest of its last
      // cluster, zero behind its end.
      const std::vector<uint8_t>& bytes = *run.fileBytes;
      // For a 1000-byte file in a run of 4 blocks of 512 bytes, 512 bytes go out directly; the
      // tail is 1536 bytes, 488 from the file and the rest zero, one block further on. The file's
      // bytes are thus not copied except for the last part. Either piece can be empty: the first
      // for a file shorter than a block, the tail for one that fills its run exactly, so the
      // callbacks must accept 0 bytes. The run must cover the file, or the tail's size would wrap.
      const uint64_t whole = bytes.size() / blockSize * blockSize;
      area(start + run.firstBlock, bytes.data(), whole);
      std::vector<uint8_t> tail(static_cast<std::size_t>(run.blocks) * blockSize - whole, 0);
      std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(whole), bytes.end(), tail.begin());
      area(start + run.firstBlock + static_cast<uint32_t>(whole / blockSize), tail.data(),
           tail.size());
    }
  } else {
    zeroed(rootStart, disk.GetRootDirSectors(), labelEntry.Data(), labelEntry.GetSize());
  }
  // Handed over last, because the callbacks above still read from the placement's buffers.
  if (placed != nullptr) {
    *placed = std::move(placement);
  }
}

void CKtFatPartitionFormatter::Format(Partition& partition, uint32_t tableSlot) {
  const std::unique_ptr<CKtSDisk> disk = Prepare(partition, tableSlot);
  VerifiedRunWriter writer(Device());
  Lay(
      *disk, partition, writer.GetBlockSize(),
      [&writer](uint32_t first, const uint8_t* blocks, uint64_t bytes) {
        writer.Write(first, blocks, bytes);
      },
      [&writer](uint32_t first, uint32_t count, const uint8_t* lead, uint64_t leadBytes) {
        writer.WriteZeroed(first, count, lead, leadBytes);
      });
}

FormattedArea CKtFatPartitionFormatter::Area(Partition& partition, uint32_t tableSlot) {
  const std::unique_ptr<CKtSDisk> disk = Prepare(partition, tableSlot);
  const FatVolumeParameters& volume = disk->GetVolume();
  const uint32_t blockSize = Device().GetBlockSize();
  FormattedArea formatted;
  formatted.type = volume.type;
  formatted.reservedBlocks = volume.reservedSectors;
  // Covers the partition from its first block to the end of the root directory. It starts out as
  // zeros, so the zeroed regions need only their leads copied in.
  formatted.bytes.assign(
      (static_cast<std::size_t>(volume.RootDirStart()) + disk->GetRootDirSectors()) * blockSize, 0);
  const auto place = [&](uint32_t first, const uint8_t* bytes, uint64_t size) {
    const std::size_t at = static_cast<std::size_t>(first - partition.start) * blockSize;
    // Clusters behind the root directory start past this buffer and are dropped here; they reach
    // the caller through the runs instead. A write that straddles the end is clipped.
    if (at < formatted.bytes.size()) {
      std::copy_n(bytes, std::min<uint64_t>(size, formatted.bytes.size() - at),
                  formatted.bytes.begin() + static_cast<std::ptrdiff_t>(at));
    }
  };
  FatPlacement placement;
  Lay(
      *disk, partition, blockSize,
      [&](uint32_t first, const uint8_t* blocks, uint64_t bytes) { place(first, blocks, bytes); },
      [&](uint32_t first, uint32_t count, const uint8_t* lead, uint64_t leadBytes) {
        // A lead never reaches beyond its region: with a count of 1 and 512-byte blocks, a lead of
        // 1024 bytes is cut to 512, and a count of 0 places nothing.
        if (count != 0) {
          const uint64_t most = static_cast<uint64_t>(count) * blockSize;
          place(first, lead, std::min<uint64_t>(leadBytes, most));
        }
      },
      &placement);
  // The placement counts its time fields from the root directory, while the result counts from the
  // partition's start. With the root at block 182 and 512-byte blocks, a range [22, 26) becomes
  // [93206, 93210).
  const uint64_t rootAt = static_cast<uint64_t>(volume.RootDirStart()) * blockSize;
  for (const auto& [from, to] : placement.rootTimeFields) {
    formatted.timeFields.emplace_back(rootAt + from, rootAt + to);
  }
  formatted.runs = std::move(placement.runs);
  return formatted;
}

FormattedArea CKtFatPartitionFormatter::FirstPartitionArea() {
  return Area(first_, tableSlotBase_);
}

FormattedArea CKtFatPartitionFormatter::SecondPartitionArea() {
  return Area(second_, tableSlotBase_ + 1);
}
