// A block map whose blocks are not whole blocks of the card: the copy could not follow it, so
// the run and its plan refuse it before the first write, with the copy's line. (Block maps are
// read by the Linux build only.)
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "CardPrepHarness.h"
#include "KtDigest.h"

namespace {

std::string Sha256(const uint8_t* data, size_t size) {
  KtDigest digest(KtDigest::Kind::kSha256);
  digest.Update(data, size);
  return digest.HexFinal();
}

// A version 2.0 map of the whole image as one range of `blockSize`-byte blocks (the last one
// short), with the range's and the map's own checksums right.
std::string WholeImageMap(const std::vector<uint8_t>& image, uint32_t blockSize) {
  const uint64_t blocks = (image.size() + blockSize - 1) / blockSize;
  const std::string zeros(64, '0');
  std::string map = "<?xml version=\"1.0\" ?>\n<bmap version=\"2.0\">\n    <ImageSize> " +
                    std::to_string(image.size()) + " </ImageSize>\n    <BlockSize> " +
                    std::to_string(blockSize) + " </BlockSize>\n    <BlocksCount> " +
                    std::to_string(blocks) + " </BlocksCount>\n    <MappedBlocksCount> " +
                    std::to_string(blocks) +
                    " </MappedBlocksCount>\n    <ChecksumType> sha256 </ChecksumType>\n"
                    "    <BmapFileChecksum> " +
                    zeros + " </BmapFileChecksum>\n    <BlockMap>\n        <Range chksum=\"" +
                    Sha256(image.data(), image.size()) + "\"> 0-" + std::to_string(blocks - 1) +
                    " </Range>\n    </BlockMap>\n</bmap>\n";
  const std::string sealed = Sha256(reinterpret_cast<const uint8_t*>(map.data()), map.size());
  map.replace(map.find(zeros), zeros.size(), sealed);
  return map;
}

TEST(CardPrepBlockMap, MapBlocksThatAreNotWholeCardBlocksAreRefusedBeforeTheFirstWrite) {
  struct Case {
    uint32_t mapBlockSize;
    bool refused;
  };
  const Case cases[] = {
      {256, true},  {768, true},  {1000, true},  {4095, true},
      {4097, true}, {512, false}, {1024, false}, {4096, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "map blocks of " << c.mapBlockSize);
    CardPrepHarness card(0x10000);
    card.UseFirmware("fw.bin", 3000);
    card.UseExtra("rootfs.img", 10000);
    const std::string map =
        card.UseBlockMap("rootfs.bmap", WholeImageMap(card.ExtraBytes(), c.mapBlockSize));
    const std::string line = c.refused
                                 ? map + ": block map blocks of " + std::to_string(c.mapBlockSize) +
                                       " bytes are not whole blocks of the card"
                                 : "";
    CKtCardPrep::Settings settings;
    settings.alwaysFormat = true;
    std::string planned;
    try {
      card.MakeEngine(settings)->Plan();
    } catch (const std::runtime_error& error) {
      planned = error.what();
    }
    EXPECT_EQ(line, planned) << "the plan";
    EXPECT_EQ(line, card.RunExpectingFailure(settings)) << "the run";
    if (c.refused) {
      EXPECT_EQ(0u, card.WritesOfLastRun());
    }
  }
}

}  // namespace
