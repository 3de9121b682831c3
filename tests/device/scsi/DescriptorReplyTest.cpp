// The replies made from the storage stack's descriptor of a disk read back as the device's own
// would: the same identity through the same parsing.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "KtDescriptorReply.h"
#include "ReadCapacityData.h"
#include "ScsiOperationCodes.h"
#include "StandardInquiry.h"

namespace {

// Vendor, product and revision at their places, blank-padded, cut at their widths.
TEST(DescriptorReply, InquiryCarriesTheNamesAtTheirPlaces) {
  const KtStorageDescriptor descriptor{"Generic-VendorName", "SD/MMC", "1.00", 0, 0};
  std::vector<uint8_t> reply(scsi::kInquiryReplyLength, 0xEE);
  ASSERT_TRUE(scsi::ReplyFromDescriptor(scsi::kInquiry, descriptor, reply.data(),
                                        static_cast<uint32_t>(reply.size())));
  EXPECT_EQ(0, reply[0]);  // a direct-access device, its unit present
  EXPECT_EQ("Generic-", std::string(reply.begin() + 8, reply.begin() + 16));
  EXPECT_EQ("SD/MMC          ", std::string(reply.begin() + 16, reply.begin() + 32));
  EXPECT_EQ("1.00", std::string(reply.begin() + 32, reply.begin() + 36));
  EXPECT_EQ(std::vector<uint8_t>(reply.size() - 36, 0),
            std::vector<uint8_t>(reply.begin() + 36, reply.end()));
}

TEST(DescriptorReply, ReadCapacityCarriesTheLastAddressAndTheBlockLength) {
  const struct {
    uint64_t bytes;
    uint32_t bytesPerSector;
    std::optional<std::vector<uint8_t>> reply;  // none: no reply can be made
  } cases[] = {
      {64 * 512, 512, std::vector<uint8_t>{0, 0, 0, 63, 0, 0, 2, 0}},
      {15931539456, 512, std::vector<uint8_t>{0x01, 0xDA, 0xCB, 0xFF, 0, 0, 2, 0}},
      {8ull << 40, 512, std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 2, 0}},  // 2^34 blocks
      {4096 * 10, 4096, std::vector<uint8_t>{0, 0, 0, 9, 0, 0, 0x10, 0}},
      {1 << 20, 0, std::nullopt},  // no block size told
      {256, 512, std::nullopt},    // not one whole block
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    const KtStorageDescriptor descriptor{"v", "p", "r", c.bytes, c.bytesPerSector};
    std::vector<uint8_t> reply(scsi::kReadCapacityReplyLength, 0xEE);
    const bool made = scsi::ReplyFromDescriptor(scsi::kReadCapacity10, descriptor, reply.data(),
                                                static_cast<uint32_t>(reply.size()));
    EXPECT_EQ(c.reply.has_value(), made);
    EXPECT_EQ(c.reply.value_or(std::vector<uint8_t>(8, 0xEE)), reply);
  }
}

// What the identity shown to the user reads from the replies: the names as the descriptor has
// them (cut at their widths), a unit present, and every block of the disk.
TEST(DescriptorReply, RepliesReadBackAsTheDescriptor) {
  const KtStorageDescriptor descriptor{"Generic-VendorName", " SD/MMC", "1.00", 64 * 512, 512};
  std::vector<uint8_t> inquiry(scsi::kInquiryReplyLength, 0xEE);
  std::vector<uint8_t> capacity(scsi::kReadCapacityReplyLength, 0xEE);
  ASSERT_TRUE(scsi::ReplyFromDescriptor(scsi::kInquiry, descriptor, inquiry.data(),
                                        static_cast<uint32_t>(inquiry.size())));
  ASSERT_TRUE(scsi::ReplyFromDescriptor(scsi::kReadCapacity10, descriptor, capacity.data(),
                                        static_cast<uint32_t>(capacity.size())));
  EXPECT_NE(scsi::inquiry::kQualifierNoUnit, scsi::inquiry::PeripheralQualifier(inquiry.data()));
  EXPECT_EQ("Generic-", scsi::inquiry::ReadText(inquiry.data(), scsi::inquiry::kVendor));
  EXPECT_EQ("SD/MMC", scsi::inquiry::ReadText(inquiry.data(), scsi::inquiry::kProduct));
  EXPECT_EQ("1.00", scsi::inquiry::ReadText(inquiry.data(), scsi::inquiry::kRevision));
  const uint32_t lastAddress =
      static_cast<uint32_t>(capacity[0] << 24 | capacity[1] << 16 | capacity[2] << 8 | capacity[3]);
  EXPECT_EQ(64u, scsi::capacity::BlockCount(lastAddress).value_or(0));
}

TEST(DescriptorReply, OtherCommandsAreNotAnswered) {
  const KtStorageDescriptor descriptor{"v", "p", "r", 1 << 20, 512};
  std::vector<uint8_t> reply(512, 0xEE);
  for (const uint8_t code : {scsi::kRead10, scsi::kWrite10, uint8_t{0}}) {
    EXPECT_FALSE(scsi::ReplyFromDescriptor(code, descriptor, reply.data(), 512)) << int{code};
  }
  EXPECT_EQ(std::vector<uint8_t>(512, 0xEE), reply);
}

}  // namespace
