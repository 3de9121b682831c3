#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "TargetKind.h"

// The front end: reads the options of one run, answers help and version requests, checks the
// options and carries out the run sequence, turning every failure into one printed line and
// exit status 1.
class CardPrepTool {
 public:
  CardPrepTool(int argc, char** argv);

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

 private:
  enum class Option : int;

  // Carries out one option; true when the run stops after it (help, version).
  bool Apply(Option option, const std::string& argument);
  void SetDrive(const std::string& argument);
  const char* ProgramName() const;

  // Opens the card, prepares it with the imaging engine and prints what happens.
  void RunSequence();

  static int64_t ParseNumberPrefix(const std::string& text, std::size_t& used);
  static int32_t ParseInteger(const std::string& text);
  static uint64_t ParseImageSize(const std::string& text);
};
