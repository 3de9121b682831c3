// Reading the command line into the options of a run.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include "CardPrepTool.h"
#include "ToolTexts.h"

enum class CardPrepTool::Option : int {
  Help,
  Version,
  File,
  Drive,
  AlwaysFormat,
  Extra,
  ExtraImage,
  NoFormat,
  Info,
  Jq1,
  Jq2,
  Kestal,
  Loram,
  Ce7,
  Ce6,
  Image,
  RedundantBoot,
  Bcb,
  Raw,
  Offset,
  Skip,
  ExtraPartition,
  ImageSize,
  Plan,
  Json,
};

int CardPrepTool::ParseArguments() {
  struct OptionName {
    const char* name;
    Option option;
    bool takesArgument;
  };
  // Names are compared whole and case-sensitively, in this order.
  static constexpr OptionName kOptionNames[] = {
      {"-h", Option::Help, false},
      {"-?", Option::Help, false},
      {"-help", Option::Help, false},
      {"-v", Option::Version, false},
      {"-version", Option::Version, false},
      {"-f", Option::File, true},
      {"-file", Option::File, true},
      {"-d", Option::Drive, true},
      {"-drive", Option::Drive, true},
      {"-a", Option::AlwaysFormat, false},
      {"-always-format", Option::AlwaysFormat, false},
      {"-x", Option::Extra, true},
      {"-extra", Option::Extra, true},
      {"-e", Option::ExtraImage, true},
      {"-extra-image", Option::ExtraImage, true},
      {"-n", Option::NoFormat, false},
      {"-no-format", Option::NoFormat, false},
      {"-i", Option::Info, false},
      {"-info", Option::Info, false},
      {"-JQ1", Option::Jq1, false},
      {"-JQ2", Option::Jq2, false},
      {"-kestal", Option::Kestal, false},
      {"-Kestal", Option::Kestal, false},
      {"-KESTAL", Option::Kestal, false},
      {"-loram", Option::Loram, false},
      {"-Loram", Option::Loram, false},
      {"-LORAM", Option::Loram, false},
      {"-CE7", Option::Ce7, false},
      {"-CE6", Option::Ce6, false},
      {"-img", Option::Image, true},
      {"-bin", Option::Image, true},
      {"-redundant_boot", Option::RedundantBoot, false},
      {"-dual_boot", Option::RedundantBoot, false},
      {"-secondary_boot", Option::RedundantBoot, false},
      {"-bcb", Option::Bcb, false},
      {"-BCB", Option::Bcb, false},
      {"-raw", Option::Raw, false},
      {"-offset", Option::Offset, true},
      {"-skip", Option::Skip, true},
      {"-p", Option::ExtraPartition, true},
      {"-extra-partition", Option::ExtraPartition, true},
      {"-size", Option::ImageSize, true},
      {"-plan", Option::Plan, false},
      {"-json", Option::Json, false},
  };

  if (arguments.size() <= 1) {
    PrintUsage();
    return 1;
  }
  for (std::size_t index = 1; index < arguments.size(); ++index) {
    const std::string& element = arguments[index];
    const auto* found = std::find_if(std::begin(kOptionNames), std::end(kOptionNames),
                                     [&element](const OptionName& entry) { return element == entry.name; });
    if (found == std::end(kOptionNames)) {
      std::printf(tooltext::kInvalidArgument, element.c_str());
      return 1;
    }
    std::string argument;
    if (found->takesArgument) {
      if (index + 1 >= arguments.size()) {
        throw std::runtime_error(tooltext::kMissingArgument);
      }
      argument = arguments[++index];
    }
    if (Apply(found->option, argument)) {
      return 1;
    }
  }
  return 0;
}

bool CardPrepTool::Apply(Option option, const std::string& argument) {
  switch (option) {
    case Option::Help:
      PrintUsage();
      return true;
    case Option::Version:
      PrintVersion();
      return true;
    case Option::File:
      firmwarePath = argument;
      break;
    case Option::Drive:
      SetDrive(argument);
      break;
    case Option::AlwaysFormat:
      alwaysFormat = true;
      break;
    case Option::Extra:
      extraKilobytes = ParseInteger(argument);
      break;
    case Option::ExtraImage:
      extraImagePath = argument;
      break;
    case Option::NoFormat:
      noFormat = true;
      break;
    case Option::Info:
      infoOnly = true;
      break;
    case Option::Jq1:
      target = TargetJq1;
      break;
    case Option::Jq2:
      target = TargetJq2;
      break;
    case Option::Kestal:
      target = TargetKestal;
      break;
    case Option::Loram:
      target = TargetLoram;
      break;
    case Option::Ce7:
      ceVersion = 0;
      break;
    case Option::Ce6:
      ceVersion = 1;
      break;
    case Option::Image:
      imageMode = true;
      firmwarePath = argument;
      break;
    case Option::RedundantBoot:
      redundantBoot = true;
      break;
    case Option::Bcb:
      bcbBoot = true;
      redundantBoot = true;
      break;
    case Option::Raw:
      rawMode = true;
      break;
    case Option::Offset:
      if (!rawMode) {
        throw std::runtime_error(tooltext::kOffsetWithoutRaw);
      }
      rawOffset = ParseNumber(argument);
      break;
    case Option::Skip:
      if (!rawMode) {
        throw std::runtime_error(tooltext::kSkipWithoutRaw);
      }
      skipBytes = ParseNumber(argument);
      break;
    case Option::ExtraPartition:
      firstPartitionMiB = ParseInteger(argument);
      break;
    case Option::ImageSize:
      imageSizeBytes = ParseImageSize(argument);
      break;
    case Option::Plan:
      planOnly = true;
      break;
    case Option::Json:
      jsonReport = true;
      break;
  }
  return false;
}

// An argument with a '/' names a block device or an image file (on Windows also one with a
// '\' that is longer than a letter and a colon: "\\.\PhysicalDrive2", "C:\cards\card.img");
// otherwise its first character is the drive letter, upper-cased, and judged later by Validate.
void CardPrepTool::SetDrive(const std::string& argument) {
  if (argument.empty()) {
    throw std::runtime_error(tooltext::kEmptyArgument);
  }
#ifdef _WIN32
  const bool isPath = argument.size() > 2 && argument.find_first_of("\\/") != std::string::npos;
#else
  const bool isPath = argument.find('/') != std::string::npos;
#endif
  if (isPath) {
    devicePath = argument;
    driveLetter = 0;
    return;
  }
  auto letter = static_cast<int8_t>(argument.front());
  if (letter >= 'a' && letter <= 'z') {
    letter = static_cast<int8_t>(letter - 32);
  }
  driveLetter = letter;
  devicePath.clear();
}

int64_t CardPrepTool::ParseNumber(const std::string& text) {
  std::size_t used = 0;
  return ParseNumberPrefix(text, used);
}

// Reads the number at the start of `text` and tells how many characters it took.
int64_t CardPrepTool::ParseNumberPrefix(const std::string& text, std::size_t& used) {
  const char* begin = text.c_str();
  char* end = nullptr;
  int64_t value = 0;
  if (text.rfind("0x", 0) == 0) {
    const unsigned long hex = std::strtoul(begin + 2, &end, 16);
    value = static_cast<int64_t>(std::min<unsigned long>(hex, std::numeric_limits<uint32_t>::max()));
  } else {
    value = std::strtoll(begin, &end, 10);
  }
  used = static_cast<std::size_t>(end - begin);
  return value;
}

// strtol in base 0 (decimal, 0x hexadecimal or 0 octal), held to 32 bits the way a 32-bit
// long holds it: values beyond the range stop at its ends.
int32_t CardPrepTool::ParseInteger(const std::string& text) {
  const long value = std::strtol(text.c_str(), nullptr, 0);
  return static_cast<int32_t>(
      std::clamp<long>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// A size in bytes in the ParseNumber syntax, with an optional K, M or G (powers of 1024);
// it must be a whole multiple of 512 above 0.
uint64_t CardPrepTool::ParseImageSize(const std::string& text) {
  std::size_t used = 0;
  const int64_t number = ParseNumberPrefix(text, used);
  const std::string suffix = text.substr(used);
  uint64_t unit = 0;
  if (suffix.empty()) {
    unit = 1;
  } else if (suffix == "K") {
    unit = uint64_t{1} << 10;
  } else if (suffix == "M") {
    unit = uint64_t{1} << 20;
  } else if (suffix == "G") {
    unit = uint64_t{1} << 30;
  }
  if (unit == 0 || number <= 0 || static_cast<uint64_t>(number) > std::numeric_limits<uint64_t>::max() / unit) {
    throw std::runtime_error(tooltext::kInvalidImageSize);
  }
  const uint64_t size = static_cast<uint64_t>(number) * unit;
  if (size % 512 != 0) {
    throw std::runtime_error(tooltext::kInvalidImageSize);
  }
  return size;
}
