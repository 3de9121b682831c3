/*
 * Builds the boot records as little-endian byte arrays in memory; putting them on the card is left
 * to the caller. Both kinds of config block go through one helper and differ only in their tags
 * and in where the second descriptor points.
 */
#include "BootRecords.h"

#include "KtLittleEndian.h"

namespace boot_records {

namespace {

constexpr uint32_t kConfigSignature = 0x00112233;
constexpr uint32_t kCopyDescriptorCount = 2;
// Two descriptors of 20 bytes behind a 16-byte head give 56, exactly kConfigBlockSize; another
// descriptor needs a larger block.
constexpr uint32_t kCopyDescriptorOffset = 16;
constexpr uint32_t kCopyDescriptorSize = 20;

struct CopyDescriptor {
  uint32_t tag;
  uint32_t firstBlock;
  uint32_t blockCount;
};

ConfigBlock MakeConfigBlock(const CopyDescriptor& first, const CopyDescriptor& second) {
  ConfigBlock block{};
  le::Put32(&block[0], kConfigSignature);
  le::Put32(&block[4], first.tag);
  le::Put32(&block[8], second.tag);
  le::Put32(&block[12], kCopyDescriptorCount);
  uint32_t at = kCopyDescriptorOffset;
  for (const CopyDescriptor& copy : {first, second}) {
    // Two words of 0 lead each descriptor.
    le::Put32(&block[at + 8], copy.tag);
    // For the first descriptor (at = 16) the tag, start and count land at 24, 28 and 32, for the
    // second at 44, 48 and 52.
    le::Put32(&block[at + 12], copy.firstBlock);
    le::Put32(&block[at + 16], copy.blockCount);
    at += kCopyDescriptorSize;
  }
  return block;
}

}  // namespace

LdtRecord MakeLdtRecord(uint32_t dataStart) {
  LdtRecord record{'K', 'O', 'R', 'B'};
  le::Put32(&record[4], 1);
  le::Put32(&record[8], dataStart);
  return record;
}

ConfigBlock MakeSingleConfigBlock(uint32_t dataStart, uint32_t firmwareBlocks) {
  return MakeConfigBlock({1, dataStart, firmwareBlocks}, {2, dataStart, firmwareBlocks});
}

ConfigBlock MakeRedundantConfigBlock(uint32_t firstCopyStart, uint32_t firmwareBlocks) {
  return MakeConfigBlock({0x50, firstCopyStart, firmwareBlocks},
                         {0x60, firstCopyStart + firmwareBlocks, firmwareBlocks});
}

}  // namespace boot_records
