#pragma once

#include <array>
#include <cstdint>

// The records that tell the boot ROM where the firmware lies. Each is written at position 0
// of an otherwise zero block.
namespace boot_records {

constexpr uint32_t kLdtBlock = 1;
constexpr uint32_t kLdtRecordSize = 16;
constexpr uint32_t kConfigBlockSize = 56;

using LdtRecord = std::array<uint8_t, kLdtRecordSize>;
using ConfigBlock = std::array<uint8_t, kConfigBlockSize>;

// "KORB", version 1, the firmware's first block, 0.
LdtRecord MakeLdtRecord(uint32_t dataStart);

// One firmware copy, described twice (tags 1 and 2) at the same first block.
ConfigBlock MakeSingleConfigBlock(uint32_t dataStart, uint32_t firmwareBlocks);

// Two firmware copies (tags 0x50 and 0x60), the second right behind the first.
ConfigBlock MakeRedundantConfigBlock(uint32_t firstCopyStart, uint32_t firmwareBlocks);

}  // namespace boot_records
