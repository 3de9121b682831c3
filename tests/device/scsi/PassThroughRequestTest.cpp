/*
 * Pins the byte layout KtPassThroughRequest builds for a SCSI command: a header holding the CDB, a
 * sense area, then the data area and one spare byte. The parameterized test lets real command
 * objects prepare their CDBs, hands them to Build and compares the buffer with one written out
 * independently. The other tests give Build plain byte arrays to reach its refusals and size
 * limits, or play the device by filling the sense and data areas before copying them back out.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CKtDdiApi.h"
#include "CKtRead.h"
#include "CKtScsiInquiry.h"
#include "CKtWrite.h"
#include "KtErrorCodes.h"
#include "KtPassThroughRequest.h"

namespace {

// Holds a factory instead of a finished command, because gtest copies its parameters and a
// unique_ptr cannot be copied.
struct LayoutCase {
  std::string label;
  std::function<std::unique_ptr<CKtDdiApi>()> make;
  uint32_t dataLength;
  uint32_t totalLength;
};

// The header and reserved bytes a request must carry, written out field by field.
std::vector<uint8_t> ExpectedHead(const CKtDdiApi& command, uint32_t dataLength, uint32_t total) {
  std::vector<uint8_t> head(70, 0);
  // Little-endian whatever the host's order: a total of 583 (0x247) at offset 44 becomes 47 02 00
  // 00.
  auto put32 = [&head](uint32_t value, size_t at) {
    for (size_t i = 0; i < 4; ++i) {
      head[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
  };
  head[0] = 44;
  head[6] = static_cast<uint8_t>(command.GetCdbLength());
  head[7] = 18;
  head[8] = command.IsDataOut() ? 0 : 1;
  put32(dataLength, 12);
  put32(120, 16);
  put32(70, 20);
  put32(52, 24);
  // The CDB field is 16 bytes, 28 to 43; a longer CDB would run into the total length at 44.
  for (uint32_t i = 0; i < command.GetCdbLength(); ++i) {
    head[28 + i] = command.GetCommandArray()->Data()[i];
  }
  put32(total, 44);
  return head;
}

class RequestLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(RequestLayout, MatchesTheStackLayout) {
  const LayoutCase& c = GetParam();
  std::unique_ptr<CKtDdiApi> command = c.make();
  command->PrepareCdb();
  CKtByteArray& array = *command->GetCommandArray();
  // Of these commands only the write has bytes after its CDB, so the loop does nothing for the
  // others. The pattern makes a lost or shifted payload byte show.
  for (uint32_t i = command->GetCdbLength(); i < array.GetSize(); ++i) {
    array.SetAt(i, static_cast<uint8_t>(i * 13 + 1));
  }
  uint32_t responseSize = 0;
  command->GetResponseLength(responseSize);

  KtPassThroughRequest request;
  ASSERT_EQ(request.Build(array, command->GetCdbLength(), command->IsDataOut(), responseSize), 0);
  ASSERT_EQ(request.GetTotalLength(), c.totalLength);
  EXPECT_EQ(request.GetDataLength(), c.dataLength);
  EXPECT_EQ(request.IsDataIn(), !command->IsDataOut());
  EXPECT_EQ(request.GetTimeOutSeconds(), 120u);

  const uint8_t* bytes = request.Bytes();
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 70),
            ExpectedHead(*command, c.dataLength, c.totalLength));
  const uint32_t outgoing = array.GetSize() - command->GetCdbLength();
  // Outgoing bytes sit at the front and the rest must be zero: the inquiry sends nothing, so 96
  // zero bytes are expected.
  std::vector<uint8_t> data(c.dataLength, 0);
  std::copy(array.Data() + command->GetCdbLength(), array.Data() + array.GetSize(), data.begin());
  EXPECT_EQ(std::vector<uint8_t>(bytes + 70, bytes + 70 + c.dataLength), data)
      << outgoing << " bytes out";
  EXPECT_EQ(bytes[c.totalLength - 1], 0) << "spare byte";
}

// Each total is the 70 bytes ahead of the data, the data and the spare byte: 70 + 512 + 1 = 583
// for the one-block write.
INSTANTIATE_TEST_SUITE_P(
    Commands, RequestLayout,
    testing::Values(
        LayoutCase{"Inquiry", [] { return std::make_unique<CKtScsiInquiry>("CKtScsiInquiry"); }, 96,
                   167},
        LayoutCase{"WriteOneBlock",
                   [] { return std::make_unique<CKtWrite>(1, 1, 512, "CKtWrite"); }, 512, 583},
        LayoutCase{"ReadSixteenBlocks",
                   [] { return std::make_unique<CKtRead>(300, 16, 512, "CKtRead"); }, 8192, 8263}),
    [](const testing::TestParamInfo<LayoutCase>& param) { return param.param.label; });

TEST(PassThroughRequest, RefusesACdbThatDoesNotFit) {
  CKtByteArray command(20);
  KtPassThroughRequest request;
  EXPECT_EQ(request.Build(command, 17, false, 0),
            kt::kInvalidRequest);  // longer than the Cdb field
  CKtByteArray shortCommand(6);
  EXPECT_EQ(request.Build(shortCommand, 10, false, 0),
            kt::kInvalidRequest);  // longer than the command
  EXPECT_EQ(request.Bytes(), nullptr);
  EXPECT_EQ(request.GetTotalLength(), 0u);
}

// The reply size plus the 71 other bytes is exactly 2^32, one more than 32 bits hold; a wrapped
// sum would come to 0.
TEST(PassThroughRequest, RequestBeyond32BitsCannotBeAllocated) {
  CKtByteArray command(6);
  KtPassThroughRequest request;
  EXPECT_EQ(request.Build(command, 6, false, 0xFFFFFFFF - 70), kt::kNoMemory);
  EXPECT_EQ(request.Bytes(), nullptr);
}

// The 14-byte command leaves 4 bytes after its 10-byte CDB, fewer than the 32 of the reply, so the
// reply sets the size.
TEST(PassThroughRequest, DataAreaCoversTheLargerOfReplyAndOutgoingData) {
  CKtByteArray command(10 + 4);
  KtPassThroughRequest request;
  ASSERT_EQ(request.Build(command, 10, true, 32), 0);
  EXPECT_EQ(request.GetDataLength(), 32u);
  EXPECT_EQ(request.GetTotalLength(), 32u + 71u);
}

TEST(PassThroughRequest, SenseCopyFollowsTheReportedLengthWithinTheArea) {
  CKtByteArray command(6);
  KtPassThroughRequest request;
  ASSERT_EQ(request.Build(command, 6, false, 96), 0);
  for (uint32_t i = 0; i < 18; ++i) {
    request.SenseArea()[i] = static_cast<uint8_t>(0x70 + i);
  }
  struct Case {
    uint8_t reported;
    uint32_t kept;
  };
  // A reported 200 is cut to the 18 bytes of the area. Coming after the shorter lengths, it also
  // shows that copying leaves the area intact.
  for (const Case& c : {Case{18, 18}, Case{8, 8}, Case{0, 0}, Case{200, 18}}) {
    request.SetSenseInfoLength(c.reported);
    std::unique_ptr<CKtByteArray> sense = request.CopySense();
    ASSERT_EQ(sense->GetSize(), c.kept) << int{c.reported};
    for (uint32_t i = 0; i < c.kept; ++i) {
      EXPECT_EQ(sense->Data()[i], 0x70 + i);
    }
  }
}

TEST(PassThroughRequest, ReplyCopyFillsTheResponseFromTheDataArea) {
  CKtByteArray command(6);
  KtPassThroughRequest request;
  ASSERT_EQ(request.Build(command, 6, false, 4), 0);
  const uint8_t reply[] = {9, 8, 7, 6};
  std::copy(reply, reply + 4, request.DataArea());
  CKtByteArray response(4);
  request.CopyReply(response);
  EXPECT_EQ(std::vector<uint8_t>(response.Data(), response.Data() + 4),
            std::vector<uint8_t>(reply, reply + 4));
}

}  // namespace
