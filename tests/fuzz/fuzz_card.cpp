// A card written by anyone: hostile blocks (an MBR and its partition entries, configuration and
// LDT blocks, FAT boot sectors, anything) on a card held in memory, given to what reads a card:
// the report of -i and the plan a run makes before it writes (an in-place update where the card
// has a firmware partition, a full layout otherwise), for the targets and options a byte picks.
// Nothing is written: the plan only reads.
//
// The input: a byte of options, the card's block count (4 bytes, little-endian, held between
// 2,048 and 2^24), then blocks: each a 4-byte block number (taken modulo the count) and its
// 512 bytes.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CKtCardPrep.h"
#include "CKtExtraComponent.h"
#include "CKtFwComponent.h"
#include "MemoryBlockDevice.h"

namespace {

constexpr uint32_t kBlock = 512;

// The input files of the plan, made once in a folder of the fuzzer's own.
struct InputFiles {
  std::string folder;
  std::string firmware;
  std::string extra;

  InputFiles() {
    // Under the system's temporary folder (TMPDIR), in a folder made for this process only: the
    // destructor removes the folder whole, so without one of its own the target stops here.
    std::error_code error;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    std::string pattern = (temporary / "cardprep-fuzz-card.XXXXXX").string();
    if (error || ::mkdtemp(pattern.data()) == nullptr) {
      std::fprintf(stderr, "fuzz_card: cannot make a temporary folder under %s\n",
                   temporary.empty() ? "TMPDIR" : temporary.c_str());
      std::exit(1);
    }
    folder = pattern;
    firmware = folder + "/fw.sb";
    extra = folder + "/extra.img";
    std::vector<char> bytes(20000, 0x55);
    const char header[] = "DEMO";
    std::copy(header, header + 4, bytes.begin());
    for (int part = 0; part < 6; ++part) {
      bytes[36 + 4 * part] = static_cast<char>(part + 1);
    }
    std::ofstream(firmware, std::ios::binary).write(bytes.data(), static_cast<long>(bytes.size()));
    std::vector<char> image(100000, static_cast<char>(0xAA));
    std::ofstream(extra, std::ios::binary).write(image.data(), static_cast<long>(image.size()));
  }
  ~InputFiles() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

uint32_t Word(const uint8_t* bytes) {
  return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

}  // namespace

// Made before the first input, so a machine without a temporary folder stops with its line
// rather than a finding.
static const InputFiles* inputs = nullptr;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static const InputFiles files;
  inputs = &files;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) {
    return 0;
  }
  const uint8_t options = data[0];
  const uint32_t blockCount = 2048 + Word(data + 1) % ((1u << 24) - 2048);
  MemoryBlockDevice card(kBlock, blockCount);
  for (size_t at = 5; at + 4 + kBlock <= size; at += 4 + kBlock) {
    card.WriteBlocks(Word(data + at) % blockCount, 1, data + at + 4);
  }

  CKtCardPrep::Settings settings;
  const TargetKind targets[] = {TargetJq1, TargetJq2, TargetKestal, TargetLoram, TargetBoth};
  settings.target = targets[(options & 7) % 5];
  settings.alwaysFormat = (options & 8) != 0;
  settings.redundantBoot = (options & 16) != 0;
  settings.formatFat = (options & 32) == 0;
  settings.firstPartitionMiB = (options & 64) != 0 ? 8 : 0;
  // The inputs are read once; each run gets copies, as each card of a run does.
  static const CKtFwComponent loadedFirmware(inputs->firmware, "CKtFwComponent");
  static const CKtExtraComponent measuredExtra(inputs->extra, "CKtExtraComponent");
  static const CKtExtraComponent noExtra("", "CKtExtraComponent");
  CKtFwComponent firmware(loadedFirmware, "CKtFwComponent");
  CKtExtraComponent extra((options & 128) != 0 ? measuredExtra : noExtra, nullptr);
  CKtCardPrep engine;
  engine.Configure(settings, card, firmware, extra, nullptr);
  try {
    if (engine.IsFirmwarePartitionValid()) {
      (void)engine.GetFirmwarePartitionBlockCount();
    }
  } catch (const std::exception&) {
  }
  try {
    (void)engine.Plan();
  } catch (const std::exception&) {
    // A card the run refuses, or one whose firmware partition has no room: its line.
  }
  return 0;
}
