#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "FatType.h"
#include "PartitionTable.h"

// What a run will write to the card, decided before its first write: the partition table it
// writes, the FAT volumes it formats, each firmware copy with the boot records that point at
// it, the extra image, and every write as a run of blocks. The same value is checked before the
// first write, printed by a dry run and reported as JSON.
struct CardPlan {
  enum class Kind : int { DirectWrite, Update, FullLayout };

  // A run of blocks in 64 bits, so that a planned write past the card's end never wraps.
  struct Blocks {
    uint64_t start = 0;
    uint64_t count = 0;
    uint64_t End() const { return start + count; }
    bool operator==(const Blocks&) const = default;
  };

  // What a write puts on the card.
  // File: the clusters of a file put into the first FAT partition, or of a folder made for it.
  enum class Part : int { Table, Ldt, Reserved, Config, Firmware, Fat, Extra, File };

  // One write of the run: what it is, and the blocks it covers.
  struct Write {
    Part part = Part::Firmware;
    std::string what;
    Blocks blocks;
    bool operator==(const Write&) const = default;
  };

  // An entry of the table the run writes into block 0.
  struct Entry {
    uint32_t slot = 0;  // 0 to 3
    uint8_t type = 0;
    uint32_t start = 0;
    uint32_t count = 0;
    bool operator==(const Entry&) const = default;
  };

  // A FAT volume the run formats: the partition, and the area at its start the format writes
  // (reserved sectors, FAT copies, root directory).
  struct Fat {
    FatType type = FatType::kFat32;
    uint32_t clusterBytes = 0;
    std::string label;
    uint32_t start = 0;
    uint32_t count = 0;
    uint64_t formattedBlocks = 0;
    bool operator==(const Fat&) const = default;
  };

  // One copy of the firmware and the boot records that name it (none for a direct write).
  struct Copy {
    std::optional<uint64_t> ldtBlock;
    std::optional<uint64_t> configBlock;
    Blocks firmware;
    bool operator==(const Copy&) const = default;
  };

  // What the boot records of the firmware region hold (none for a direct write); where each
  // lies is its write below.
  struct Records {
    // One redundant-boot config block instead of the LDT block, the config block and the
    // reserved blocks.
    bool redundant = false;
    // Single copy: the block the LDT block and the config block name, behind the reserved ones.
    uint64_t dataStart = 0;
    // Redundant boot: the first copy the config block names.
    uint64_t firstCopy = 0;
    // The firmware's length a config block gives: the file's blocks before the skip.
    uint64_t firmwareBlocks = 0;
    bool operator==(const Records&) const = default;
  };

  // A file put into the first FAT partition: its path there, its size and its clusters (none
  // for an empty file).
  struct PutFile {
    std::string path;
    uint64_t bytes = 0;
    Blocks blocks;
    bool operator==(const PutFile&) const = default;
  };

  Kind kind = Kind::FullLayout;
  uint32_t blockSize = 0;
  uint32_t blockCount = 0;
  bool writesTable = false;
  std::vector<Entry> entries;
  std::vector<Fat> fats;
  std::vector<Copy> copies;
  std::optional<Records> records;
  std::optional<Blocks> extra;
  std::vector<PutFile> files;
  // Every write of the run, in the order the run makes them.
  std::vector<Write> writes;
};

namespace card_plan {

// "direct write", "in-place update" or "full layout".
const char* KindName(CardPlan::Kind kind);
// "FAT12", "FAT16" or "FAT32".
const char* FatName(FatType type);

// The block the plan puts the (first) firmware copy at; 0 without a copy.
uint32_t FirstCopy(const CardPlan& plan);

// The plan's first write of that part; null when it has none.
const CardPlan::Write* FindWrite(const CardPlan& plan, CardPlan::Part part);

// Raises std::runtime_error with one line when a planned write reaches past the card's last
// block or two planned writes cover a common block (the line names both and their blocks).
void Check(const CardPlan& plan);

}  // namespace card_plan
