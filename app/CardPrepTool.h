#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CKtCardPrep.h"
#include "CKtNTScsiBlockDevice.h"
#include "DriveReport.h"
#include "KtStorageSystem.h"
#include "TargetKind.h"

class CKtDeviceReference;
class CKtExtraComponent;
class CKtFwComponent;

// The front end: reads the options of one run, answers help and version requests, checks the
// options and carries out the run sequence, turning every failure into one printed line and
// exit status 1. It is also the imaging engine's listener and prints one line per phase.
class CardPrepTool : public CKtCardPrep::Listener {
 public:
  CardPrepTool(int argc, char** argv);

  // Listener: the kind of run is kept, each phase prints its line.
  void OnStart(int kind) override;
  void OnPhase(int phase) override;

  // The whole run inside the guard; the result is the process exit status.
  int Run();

  // 0: the run goes on; 1: the run stops after the usage, the version or an invalid-argument
  // line. Raises std::runtime_error for a missing or empty argument and misplaced options.
  int ParseArguments();
  void PrintUsage();
  void PrintVersion();
  // Raises std::runtime_error when the parsed options cannot make a run.
  void Validate();

  // The number syntax of -offset and -skip: "0x" and up to 32 hexadecimal bits, or a signed
  // 64-bit decimal number; reading stops at the first character that does not fit.
  static int64_t ParseNumber(const std::string& text);

  // Blocks added to the firmware region: without -x, enough to end the firmware, two blocks
  // and the extra space together on a 1 MiB boundary; with -x, that many kilobytes; none for
  // the chips whose firmware region lies at fixed blocks.
  uint32_t ComputeExtraBlocks(uint32_t blockSize, uint64_t firmwareBytes) const;

  // The options of the run, in the order the run sequence reads them.
  std::vector<std::string> arguments;
  std::string firmwarePath;
  std::string extraImagePath;
  int8_t driveLetter = 0;
  bool alwaysFormat = false;
  bool noFormat = false;
  int32_t ceVersion = 1;
  TargetKind target = TargetBoth;
  bool infoOnly = false;
  int32_t extraKilobytes = -1;  // -1: not given
  int32_t startKind = 0;
  bool imageMode = false;
  bool redundantBoot = false;
  bool bcbBoot = false;
  bool rawMode = false;
  int64_t rawOffset = 0;
  int64_t skipBytes = 0;
  int64_t firstPartitionMiB = 0;
  // A block device node or card image file named by -d; driveLetter then stays 0.
  std::string devicePath;
  uint64_t imageSizeBytes = 0;  // 0: not given
  // -plan: every check of the run and what it would write, with nothing written.
  bool planOnly = false;
  // -json: the report of -i or -plan as one JSON object instead of its lines.
  bool jsonReport = false;
  // The image file -size created in this run (empty: none), and whether writing has begun.
  std::string createdImagePath;
  bool writingBegun = false;
  // Gives the storage system the card is reached through: the platform's own, or a fake in tests.
  CKtNTScsiBlockDevice::StorageFactory storageFactory = &KtStorageSystem::Create;

 private:
  enum class Option : int;

  // Carries out one option; true when the run stops after it (help, version).
  bool Apply(Option option, const std::string& argument);
  void SetDrive(const std::string& argument);
  const char* ProgramName() const;

  // Opens the card, prepares it with the imaging engine and prints what happens.
  void RunSequence();
  // Everything after the card is open: its lines, the input files, then the engine's run, its
  // plan or the -i report. scsiDevice is the card when it is a real drive, else null.
  void PrepareCard(CKtBlockDevice& device, bool removable, CKtNTScsiBlockDevice* scsiDevice);
  // -d names a path where nothing exists yet.
  bool ImageFileMissing() const;
  std::unique_ptr<CKtDeviceReference> MakeDriveReference() const;
  void PrintDriveLines(const DriveReport& report) const;
  // Checks the firmware file and prints its lines (kept in the report); the extra blocks of
  // the firmware region.
  uint32_t CheckFirmware(CKtFwComponent& firmwareFile, uint32_t blockSize, DriveReport& report) const;
  void CheckFirstPartition(uint32_t blockCount, uint32_t blockSize, uint64_t firmwareBlocks) const;
  void Configure(CKtCardPrep& engine, CKtBlockDevice& blockDevice, CKtFwComponent& firmwareFile,
                 CKtExtraComponent& extraFile, uint32_t extraBlocks);
  void PrintInfo(CKtCardPrep& engine, CKtNTScsiBlockDevice* scsiDevice, DriveReport& report) const;
  // Removes the image file this run created when the run ends before its first write.
  void RemoveCreatedImage();

  static int64_t ParseNumberPrefix(const std::string& text, std::size_t& used);
  static int32_t ParseInteger(const std::string& text);
  static uint64_t ParseImageSize(const std::string& text);
};
