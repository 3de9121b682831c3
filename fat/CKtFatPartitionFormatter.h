#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CKtBlockDevice.h"
#include "CKtByteArray.h"
#include "FatFile.h"
#include "FatTimestamp.h"
#include "FormattedArea.h"

class CKtSDisk;
class VerifiedRunWriter;
struct FatPlacement;

// Writes an empty FAT file system into one of two partitions of the card and supplies the
// MBR partition entry that describes it. Each request builds its own FAT calculator from the
// current settings; nothing else survives from one request to the next.
//
// A format writes the reserved sectors, every FAT copy and the root directory, and nothing
// beyond: the data clusters keep what the card held. Everything is written in runs of up to
// 1 MiB, each read back and compared before the next ("read back verify failure").
//
// Files given for the first partition go into it as it is formatted: their entries in the FATs
// and the root folder the format writes, and behind those, in the same phase and with the same
// read-back, the clusters of the files and of the folders made for them.
class CKtFatPartitionFormatter {
 public:
  // The table slot base chooses the slot of the calculator's partition table at which the
  // first partition's entry is built (the second's at base + 1); the entries do not depend
  // on it.
  explicit CKtFatPartitionFormatter(uint8_t tableSlotBase);
  CKtFatPartitionFormatter(const CKtFatPartitionFormatter&) = delete;
  CKtFatPartitionFormatter& operator=(const CKtFatPartitionFormatter&) = delete;

  virtual ~CKtFatPartitionFormatter();
  // The device is not owned.
  virtual void SetDevice(CKtBlockDevice* device);
  // Labels longer than 11 characters are cut to 11.
  virtual void SetFirstLabel(const std::string& label);
  virtual void SetSecondLabel(const std::string& label);
  virtual void SetForceFat16(bool flag);
  virtual void SetFirstStart(uint32_t block);
  virtual void SetFirstSize(uint32_t blocks);
  virtual void SetSecondStart(uint32_t block);
  virtual void SetSecondSize(uint32_t blocks);
  // The files put into the first partition, their entries' time `stamp` (none: an empty
  // volume, as before).
  virtual void SetFirstFiles(std::shared_ptr<const std::vector<FatFile>> files, FatTimestamp stamp);
  virtual void FormatFirstPartition();
  virtual void FormatSecondPartition();
  // What FormatFirstPartition or FormatSecondPartition would write, with nothing written; the
  // first partition's area holds its files' runs too (referring to the files given). Raises the
  // refusals of the files given (std::runtime_error, one line) as a format would.
  virtual FormattedArea FirstPartitionArea();
  virtual FormattedArea SecondPartitionArea();
  // Writes the partition's 16-byte MBR entry at `entry`.
  virtual void GetFirstPartitionEntry(uint8_t* entry);
  virtual void GetSecondPartitionEntry(uint8_t* entry);

 private:
  struct Partition {
    std::string label;
    uint32_t start = 0;
    uint32_t size = 0;
    std::shared_ptr<const std::vector<FatFile>> files;  // shared with the caller, never copied
    FatTimestamp stamp;
  };

  // Shortens a partition that runs past the device (storing the new size), then builds its
  // calculator; raises kt_error when the calculator refuses the partition or the partition
  // starts past the device.
  std::unique_ptr<CKtSDisk> Prepare(Partition& partition, uint32_t tableSlot);
  void Format(Partition& partition, uint32_t tableSlot);
  FormattedArea Area(Partition& partition, uint32_t tableSlot);
  // Hands the format's writes, in order, to `area` (the reserved area at the partition's start,
  // then the clusters of the files put) and to `zeroed` (each FAT copy and the root directory:
  // zero blocks but for their lead, one block without files); the files' layout to `placed`.
  template <typename Whole, typename Zeroed>
  static void Lay(const CKtSDisk& disk, const Partition& partition, uint32_t blockSize, Whole area,
                  Zeroed zeroed, FatPlacement* placed = nullptr);
  void GetEntry(Partition& partition, uint32_t tableSlot, uint8_t* entry);
  CKtBlockDevice& Device() const;

  CKtBlockDevice* device_ = nullptr;
  Partition first_;
  Partition second_;
  bool forceFat16_ = false;
  uint32_t tableSlotBase_;
};
