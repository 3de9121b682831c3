// Reading the command line into the options of a run.
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "CardPrepTool.h"
#include "ToolTexts.h"

namespace {

// What separates the folders of a path on this platform.
#ifdef _WIN32
constexpr const char* kPathSeparators = "/\\";
#else
constexpr const char* kPathSeparators = "/";
#endif

// What an option asks for instead of a run.
enum class Stop { None, Usage, Version };

// One option: every spelling of its name, whether the next element is its argument, and what
// it sets in the options (or the text it asks for instead of a run).
struct OptionRule {
  std::vector<std::string_view> names;
  bool takesArgument;
  void (*set)(CardPrepOptions& options, const std::string& argument);
  Stop stop = Stop::None;
  // Takes every following element up to the next option, each given to `set` in turn.
  bool takesList = false;
  // What an empty list is refused with.
  const char* emptyList = tooltext::kEmptyList;
};

// Reads the number at the start of `text` and tells how many characters it took: "0x" and up
// to 32 hexadecimal bits, or a signed 64-bit decimal number.
int64_t ParseNumberPrefix(const std::string& text, std::size_t& used) {
  const char* begin = text.c_str();
  char* end = nullptr;
  int64_t value = 0;
  if (text.rfind("0x", 0) == 0) {
    const unsigned long hex = std::strtoul(begin + 2, &end, 16);
    value =
        static_cast<int64_t>(std::min<unsigned long>(hex, std::numeric_limits<uint32_t>::max()));
  } else {
    value = std::strtoll(begin, &end, 10);
  }
  used = static_cast<std::size_t>(end - begin);
  return value;
}

// strtol in base 0 (decimal, 0x hexadecimal or 0 octal), held to 32 bits the way a 32-bit
// long holds it: values beyond the range stop at its ends.
int32_t ParseInteger(const std::string& text) {
  const long value = std::strtol(text.c_str(), nullptr, 0);
  return static_cast<int32_t>(std::clamp<long>(value, std::numeric_limits<int32_t>::min(),
                                               std::numeric_limits<int32_t>::max()));
}

// A size in bytes in the ParseNumber syntax, with an optional K, M or G (powers of 1024);
// it must be a whole multiple of 512 above 0.
uint64_t ParseImageSize(const std::string& text) {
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
  if (unit == 0 || number <= 0 ||
      static_cast<uint64_t>(number) > std::numeric_limits<uint64_t>::max() / unit) {
    throw std::runtime_error(tooltext::kInvalidImageSize);
  }
  const uint64_t size = static_cast<uint64_t>(number) * unit;
  if (size % 512 != 0) {
    throw std::runtime_error(tooltext::kInvalidImageSize);
  }
  return size;
}

// -count's number of cards: decimal digits alone, from 1 to 2^32 - 1.
uint32_t ParseCount(const std::string& text) {
  if (text.empty() || text.size() > 10 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    throw std::runtime_error(tooltext::kInvalidCount);
  }
  const uint64_t count = std::stoull(text);
  if (count == 0 || count > std::numeric_limits<uint32_t>::max()) {
    throw std::runtime_error(tooltext::kInvalidCount);
  }
  return static_cast<uint32_t>(count);
}

// An argument that is a path on this platform names a block device or an image file;
// otherwise its first character is the drive letter, upper-cased, and judged later by Validate.
void SetDrive(CardPrepOptions& options, const std::string& argument) {
  if (argument.empty()) {
    throw std::runtime_error(tooltext::kEmptyArgument);
  }
  options.drive = KtCardName(argument);
}

// -put SOURCE[=PATH] (and -put-template): split at the first '='; PATH's separators may be '\\'
// too, and a leading one is dropped; without PATH, SOURCE's file name.
PutOption ReadPut(const std::string& argument) {
  if (argument.empty()) {
    throw std::runtime_error(tooltext::kEmptyArgument);
  }
  const std::size_t equals = argument.find('=');
  PutOption put;
  put.source = argument.substr(0, equals);
  if (equals == std::string::npos) {
    const std::size_t slash = put.source.find_last_of(kPathSeparators);
    put.path = slash == std::string::npos ? put.source : put.source.substr(slash + 1);
  } else {
    put.path = argument.substr(equals + 1);
    std::replace(put.path.begin(), put.path.end(), '\\', '/');
    const std::size_t first = put.path.find_first_not_of('/');
    if (first != std::string::npos) {
      put.path.erase(0, first);
    }
  }
  return put;
}

void AddPut(CardPrepOptions& options, const std::string& argument) {
  options.puts.push_back(ReadPut(argument));
}

using Options = CardPrepOptions;
using Argument = const std::string&;

// Names are compared whole and case-sensitively.
const OptionRule kOptionRules[] = {
    {{"-h", "-?", "-help"}, false, nullptr, Stop::Usage},
    {{"-v", "-version"}, false, nullptr, Stop::Version},
    {{"-f", "-file"}, true, [](Options& o, Argument a) { o.firmwarePath = a; }},
    {{"-d", "-drive"}, true, &SetDrive},
    {{"-a", "-always-format"}, false, [](Options& o, Argument) { o.engine.alwaysFormat = true; }},
    {{"-x", "-extra"}, true, [](Options& o, Argument a) { o.extraKilobytes = ParseInteger(a); }},
    {{"-e", "-extra-image"}, true, [](Options& o, Argument a) { o.extraImagePath = a; }},
    {{"-n", "-no-format"}, false, [](Options& o, Argument) { o.engine.formatFat = false; }},
    {{"-i", "-info"}, false, [](Options& o, Argument) { o.mode = RunMode::kReport; }},
    {{"-JQ1"}, false, [](Options& o, Argument) { o.engine.target = TargetJq1; }},
    {{"-JQ2"}, false, [](Options& o, Argument) { o.engine.target = TargetJq2; }},
    {{"-kestal", "-Kestal", "-KESTAL"},
     false,
     [](Options& o, Argument) { o.engine.target = TargetKestal; }},
    {{"-loram", "-Loram", "-LORAM"},
     false,
     [](Options& o, Argument) { o.engine.target = TargetLoram; }},
    {{"-CE7"}, false, [](Options& o, Argument) { o.engine.ceVersion = 0; }},
    {{"-CE6"}, false, [](Options& o, Argument) { o.engine.ceVersion = 1; }},
    {{"-img", "-bin"},
     true,
     [](Options& o, Argument a) {
       o.engine.imageMode = true;
       o.firmwarePath = a;
     }},
    {{"-redundant_boot", "-dual_boot", "-secondary_boot"},
     false,
     [](Options& o, Argument) { o.engine.redundantBoot = true; }},
    {{"-bcb", "-BCB"},
     false,
     [](Options& o, Argument) {
       o.engine.bcbBoot = true;
       o.engine.redundantBoot = true;
     }},
    {{"-raw"}, false, [](Options& o, Argument) { o.engine.rawMode = true; }},
    {{"-offset"},
     true,
     [](Options& o, Argument a) {
       if (!o.engine.rawMode) {
         throw std::runtime_error(tooltext::kOffsetWithoutRaw);
       }
       o.engine.rawOffset = CardPrepTool::ParseNumber(a);
     }},
    {{"-skip"},
     true,
     [](Options& o, Argument a) {
       if (!o.engine.rawMode) {
         throw std::runtime_error(tooltext::kSkipWithoutRaw);
       }
       o.engine.skipBytes = CardPrepTool::ParseNumber(a);
     }},
    {{"-p", "-extra-partition"},
     true,
     [](Options& o, Argument a) { o.engine.firstPartitionMiB = ParseInteger(a); }},
    {{"-size"}, true, [](Options& o, Argument a) { o.imageSizeBytes = ParseImageSize(a); }},
    {{"-plan"},
     false,
     [](Options& o, Argument) {
       if (o.mode == RunMode::kRun) {
         o.mode = RunMode::kPlan;
       }
     }},
    {{"-verify"},
     false,
     [](Options& o, Argument) {
       if (o.mode != RunMode::kReport) {
         o.mode = RunMode::kVerify;
       }
     }},
    {{"-json"}, false, [](Options& o, Argument) { o.jsonReport = true; }},
    {{"-bmap"}, true, [](Options& o, Argument a) { o.blockMapPath = a; }},
    {{"-nobmap"}, false, [](Options& o, Argument) { o.ignoreBlockMap = true; }},
    {{"-l", "-list"}, false, [](Options& o, Argument) { o.listDisks = true; }},
    {{"-allow-fixed"}, false, [](Options& o, Argument) { o.allowFixedDisks = true; }},
    {{"-cards"},
     false,
     [](Options& o, Argument a) {
       if (a.empty()) {
         throw std::runtime_error(tooltext::kEmptyArgument);
       }
       o.cards.emplace_back(a);
     },
     Stop::None,
     true},
    {{"-log"}, true, [](Options& o, Argument a) { o.logPath = a; }},
    {{"-put"}, true, &AddPut},
    {{"-card-values"}, true, [](Options& o, Argument a) { o.cardValuesPath = a; }},
    {{"-put-template"}, true, [](Options& o, Argument a) { o.putTemplates.push_back(ReadPut(a)); }},
    {{"-card-values-journal"}, true, [](Options& o, Argument a) { o.cardValuesJournalPath = a; }},
    {{"-station"},
     false,
     [](Options& o, Argument a) {
       if (a.empty()) {
         throw std::runtime_error(tooltext::kEmptyArgument);
       }
       o.slots.emplace_back(a);
     },
     Stop::None,
     true,
     tooltext::kEmptyStationList},
    {{"-count"}, true, [](Options& o, Argument a) { o.stationCount = ParseCount(a); }},
};

const OptionRule* FindRule(const std::string& element) {
  for (const OptionRule& rule : kOptionRules) {
    if (std::find(rule.names.begin(), rule.names.end(), element) != rule.names.end()) {
      return &rule;
    }
  }
  return nullptr;
}

}  // namespace

CardPrepTool::ParsedArguments CardPrepTool::ReadArguments() const {
  ParsedArguments parsed;
  if (arguments.size() <= 1) {
    PrintUsage();
    parsed.result = 1;
    return parsed;
  }
  for (std::size_t index = 1; index < arguments.size(); ++index) {
    const std::string& element = arguments[index];
    const OptionRule* rule = FindRule(element);
    if (rule == nullptr) {
      report->Print(tooltext::kInvalidArgument, element.c_str());
      parsed.result = 1;
      return parsed;
    }
    std::string argument;
    if (rule->takesArgument) {
      if (index + 1 >= arguments.size()) {
        throw std::runtime_error(tooltext::kMissingArgument);
      }
      argument = arguments[++index];
    }
    if (rule->takesList) {
      if (index + 1 >= arguments.size() || FindRule(arguments[index + 1]) != nullptr) {
        throw std::runtime_error(rule->emptyList);
      }
      while (index + 1 < arguments.size() && FindRule(arguments[index + 1]) == nullptr) {
        rule->set(parsed.options, arguments[++index]);
      }
      continue;
    }
    switch (rule->stop) {
      case Stop::Usage:
        PrintUsage();
        parsed.result = 1;
        return parsed;
      case Stop::Version:
        PrintVersion();
        parsed.result = 1;
        return parsed;
      case Stop::None:
        rule->set(parsed.options, argument);
        break;
    }
  }
  return parsed;
}

int CardPrepTool::ParseArguments() {
  ParsedArguments parsed = ReadArguments();
  options = std::move(parsed.options);
  return parsed.result;
}

int64_t CardPrepTool::ParseNumber(const std::string& text) {
  std::size_t used = 0;
  return ParseNumberPrefix(text, used);
}
