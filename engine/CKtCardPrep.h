#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CardPlan.h"
#include "CardPrepSettings.h"
#include "FatFile.h"
#include "FatTimestamp.h"
#include "FormattedArea.h"
#include "LayoutContext.h"
#include "PartitionTable.h"
#include "PlanContext.h"
#include "PlannedBytes.h"
#include "Region.h"
#include "TargetKind.h"
#include "WinCePlacement.h"

class CKtBlockDevice;
struct BootRomProfile;
class CKtByteArray;
class CKtExtraComponent;
class CKtFatPartitionFormatter;
class CKtFwComponent;

// The imaging engine: given an open card, the firmware file, the extra image and the settings
// of the command line, it decides what to write and writes it. Three ways of working:
// - direct write (image and raw modes): the firmware file alone, at a planned or given place;
// - in-place update: the firmware inside the card's existing firmware partition and the
//   extra image inside its existing third partition, block 0 and the FAT partitions untouched;
// - full layout: firmware region and its boot records, one or two FAT partitions, the MBR and
//   the extra image.
// Every check a run makes is made before its first write. Run writes by the plan Plan made:
// each writing step takes its blocks (and what the boot records name) from it, so a dry run
// and the run cannot differ; a step's block argument of 0 means the planned block. After the
// run the boot records it wrote (block 0, the LDT block, the config blocks) are read back and
// compared.
class CKtCardPrep {
 public:
  // Told when writing begins and at the start of each writing phase.
  class Listener {
   public:
    // kind 1: full layout; kind 2: in-place update.
    virtual void OnStart(int kind) = 0;
    // 0 LDT, 1 firmware, 2 MBR, 3 first FAT, 4 second FAT, 5 extra image.
    virtual void OnPhase(int phase) = 0;
    // Declared behind the two notifications, which keep the first slots.
    virtual ~Listener();
  };

  // The card's table describes a firmware partition without room: the front end prints its
  // own message and ends the run without failure.
  class no_firmware_room_error : public std::exception {
   public:
    ~no_firmware_room_error() override;
    virtual const char* Text() const noexcept;
    // The same text as Text(), for a handler that knows only std::exception.
    const char* what() const noexcept override;
  };

  // The settings of a run, as the command line gives them.
  using Settings = CardPrepSettings;

  enum Phase : int {
    PhaseLdt = 0,
    PhaseFirmware = 1,
    PhaseMbr = 2,
    PhaseFirstFat = 3,
    PhaseSecondFat = 4,
    PhaseExtra = 5,
  };
  enum StartKind : int { StartFullLayout = 1, StartUpdate = 2 };

  CKtCardPrep();
  CKtCardPrep(const CKtCardPrep&) = delete;
  CKtCardPrep& operator=(const CKtCardPrep&) = delete;

  virtual ~CKtCardPrep();
  virtual void Run();
  virtual void WriteConfigBlock(uint32_t partitionStart, uint32_t dataStart);
  virtual bool IsFirmwarePartitionValid();
  virtual bool ReadMbr();
  virtual uint32_t GetFirmwarePartitionBlockCount();
  virtual const uint8_t* FindFirmwarePartitionEntry(const uint8_t* sector);
  virtual void GetFirmwareRegion(uint32_t* start, uint32_t* count);
  virtual void GetExtraRegion(uint32_t* start, uint32_t* count);
  virtual void GetFirstFatRegion(uint32_t* start, uint32_t* count);
  virtual void GetSecondFatRegion(uint32_t* start, uint32_t* count);
  virtual void MakeFirmwarePartitionEntry(uint8_t entry[16]);
  virtual void MakeExtraPartitionEntry(uint8_t entry[16]);
  virtual void PrepareFirstFat();
  virtual void PrepareSecondFat();
  virtual void WriteLdt(uint32_t dataStart);
  virtual void WriteFirmware(uint32_t dataStart);
  virtual void WriteExtra(uint32_t start);
  virtual void WriteMbr();
  virtual void FormatFirstFat();
  virtual void FormatSecondFat();
  virtual void WriteRedundantConfigBlock();

  // Hands the engine what a run works with, in one call: the settings, the open card (its block
  // size and count are read here, once; its output sink takes the engine's lines), the firmware
  // file, the extra image and the listener, which may be null.
  void Configure(const Settings& value, CKtBlockDevice& blockDevice, CKtFwComponent& firmwareFile,
                 CKtExtraComponent& extraFile, Listener* runListener);

  // The files put into the first FAT partition of a full layout as it is formatted (called per
  // card before Plan; the time of the call is the time in their entries). A run that formats
  // no FAT partition is refused by Plan while any are given.
  void PutFiles(std::vector<FatFile> files);

  // Every check of Run, and what Run would write, with nothing written: the card is only read.
  CardPlan Plan();
  // The plan Run made before its first write; none before Run got that far.
  const std::optional<CardPlan>& GetRunPlan() const { return runPlan; }
  // What the run would put on the blocks of `write`, one of the writes of `plan` (which Plan
  // made on this card): the table's entries, the boot records, the reserved blocks, the
  // firmware after the skip. None for the writes of the FAT formatter and the extra image.
  std::optional<PlannedBytes> PlannedContents(const CardPlan& plan, const CardPlan::Write& write);
  // The copy of the extra image the run makes for `plan`, onto `target` instead of the card
  // (a device that compares what it is given with the card): the image decoded as it is read,
  // with its block map's ranges only.
  void CopyExtraTo(const CardPlan& plan, CKtBlockDevice& target);

 private:
  // What an in-place update will write, decided with all its checks before the first write.
  struct UpdatePlan {
    bool firmware = false;
    bool extra = false;
    mbr::PartitionEntry firmwareEntry;
    mbr::PartitionEntry thirdEntry;
  };

  // A block the boot ROM reads, as written, for the read-back at the end of the run.
  struct BootRecord {
    uint32_t block;
    std::vector<uint8_t> bytes;
  };

  const BootRomProfile& Profile() const;
  // The plan Run writes by; what each writing step reads its blocks from.
  const CardPlan& WritingPlan() const;
  LayoutContext MakeLayoutContext() const;
  PlanContext MakePlanContext() const;
  void Notify(int phase);
  std::string FirmwareName() const;
  std::string ExtraName() const;
  uint64_t FirmwareBytes() const;
  uint32_t FirmwareBlocks() const;
  uint32_t ExtraRegionBlocks() const;

  void CheckSettings() const;
  void RunDirectWrite();
  UpdatePlan PlanUpdate(const uint8_t* firmwareEntry, bool firmwareNamed, bool extraNamed);
  void PlanFirmwareUpdate(const uint8_t* firmwareEntry, UpdatePlan& plan);
  void PlanExtraUpdate(UpdatePlan& plan);
  void CheckEntryOnCard(const mbr::PartitionEntry& entry) const;
  void UpdateFirmware();
  void PlanFullLayout();
  void RunFullLayout();
  void CheckFullLayout();
  // The boot records of the plan: the LDT block, the config block and the reserved blocks, or
  // the redundant-boot config block.
  void WriteRecords(const CardPlan& plan);
  // The block a Windows CE image goes to, chosen by its name; nothing for other files.
  std::optional<WinCePlacement> FindPlacement() const;
  // The placement line of a Windows CE image, to the output sink.
  void PrintPlacement() const;
  // Refuses the plan's copies (as long as the file before the skip) outside the region.
  void CheckFirmwareWithin(const CardPlan& plan, uint64_t regionStart, uint64_t regionEnd,
                           const char* refusal) const;
  void WriteFirmwareCopy(uint32_t position, const CKtByteArray& data, uint64_t bytes);
  // The firmware file's data behind the skip of a raw write (the skip is taken once).
  const CKtByteArray& FirmwareAfterSkip();
  void CopyExtra(uint32_t first, CKtBlockDevice& target);
  // What the formatter writes for the plan's FAT write `write`.
  PlannedBytes PlannedFat(const CardPlan& plan, const CardPlan::Write& write);
  // What the formatter writes for the plan's write of a file put or a folder made for one.
  std::optional<PlannedBytes> PlannedFile(const CardPlan& plan, const CardPlan::Write& write);
  // Refuses files put on a run that formats no FAT partition.
  void CheckPutFiles() const;
  // Where the files put go, from the formatter's layout of the first FAT partition.
  void PlanPutFiles();

  // Block 0's first 512 bytes (zero behind a shorter block).
  void ReadSectorZero(std::array<uint8_t, mbr::kSectorSize>& sector);
  void BuildMbr(uint8_t* sector);
  void WriteBootRecord(uint32_t block, const uint8_t* bytes, uint32_t size);
  void VerifyBootRecords();

  std::array<uint8_t, mbr::kSectorSize> mbrImage{};
  Settings settings;
  CKtBlockDevice* device = nullptr;
  CKtFwComponent* firmware = nullptr;
  CKtExtraComponent* extra = nullptr;
  uint32_t blockSize = 0;
  uint32_t blockCount = 0;
  std::unique_ptr<CKtFatPartitionFormatter> formatter;
  Listener* listener = nullptr;
  std::vector<BootRecord> bootRecords;
  // Decided by Plan: the kind of run, what an update writes, the table a full layout writes.
  std::optional<CardPlan> runPlan;
  CardPlan::Kind runKind = CardPlan::Kind::FullLayout;
  UpdatePlan updatePlan;
  std::array<uint8_t, mbr::kSectorSize> plannedTable{};
  bool firmwareSkipped = false;
  // Shared with the formatter: a file's bytes are held once.
  std::shared_ptr<const std::vector<FatFile>> filesToPut;
  FatTimestamp putStamp;
  // Decided by Plan for a full layout with files put: where they go.
  std::vector<CardPlan::PutFile> plannedFiles;
  std::vector<CardPlan::Write> plannedFileWrites;
  // The formatter's image of the first FAT partition with the files in it, made once by Plan.
  std::optional<FormattedArea> putArea;
};
