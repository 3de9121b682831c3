/*
 * Checks the command objects by themselves, with no device: the CDB each one encodes, the size of
 * its command array and the reply length it expects. A command is constructed, PrepareCdb fills in
 * its CDB, and ProcessResponse later hands it reply bytes that GetData decodes or copies out. For
 * a write, the data follows the CDB in the same array. Refusals are recorded at construction and
 * read through GetErrorCode, so the tests look there before touching the array.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CKtByteArray.h"
#include "CKtRead.h"
#include "CKtReadCapacity.h"
#include "CKtScsiInquiry.h"
#include "CKtWrite.h"
#include "KtErrorCodes.h"

namespace {

// The count must not exceed the array's size, since the copy reads straight from its storage.
std::vector<uint8_t> Bytes(const CKtByteArray& array, uint32_t count) {
  return std::vector<uint8_t>(array.Data(), array.Data() + count);
}

std::unique_ptr<CKtByteArray> MakeArray(const std::vector<uint8_t>& bytes) {
  auto array = std::make_unique<CKtByteArray>(static_cast<uint32_t>(bytes.size()));
  array->SetBytes(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
  return array;
}

// The command size counts the CDB and any outgoing data, so a write's is larger than its CDB. The
// label becomes part of the test's name, which gtest wants unique and made of letters and digits.
struct CommandCase {
  std::string label;
  std::function<std::unique_ptr<CKtDdiApi>()> make;
  std::vector<uint8_t> cdb;
  uint32_t commandSize;
  uint32_t responseLength;
  bool dataOut;
};

class CommandLayout : public testing::TestWithParam<CommandCase> {};

TEST_P(CommandLayout, FillsCdbAndSizesArrays) {
  const CommandCase& c = GetParam();
  std::unique_ptr<CKtDdiApi> command = c.make();
  // A refused command has no array, so going on after an error would dereference null below.
  ASSERT_EQ(command->GetErrorCode(), 0);
  command->PrepareCdb();
  ASSERT_NE(command->GetCommandArray(), nullptr);
  EXPECT_EQ(command->GetCdbLength(), c.cdb.size());
  EXPECT_EQ(Bytes(*command->GetCommandArray(), static_cast<uint32_t>(c.cdb.size())), c.cdb);
  EXPECT_EQ(command->GetCommandArray()->GetSize(), c.commandSize);
  // Starts at a value no case expects, so the write's reply length of 0 has to be really assigned.
  uint32_t length = 12345;
  EXPECT_EQ(command->GetResponseLength(length), 0);
  EXPECT_EQ(length, c.responseLength);
  EXPECT_EQ(command->IsDataOut(), c.dataOut);
}

// Address and count are big-endian in the CDB, at bytes 2 to 5 and 7 to 8: block 300 is 0x12C,
// giving 00 00 01 2C, and 16 blocks give 00 10. The read then expects 16 x 512 = 8192 bytes, while
// the one-block write carries 10 + 512 = 522 bytes and expects none. The widest case uses a block
// length of 1, so the largest count is reached with a small transfer.
INSTANTIATE_TEST_SUITE_P(
    Commands, CommandLayout,
    testing::Values(CommandCase{"Inquiry",
                                [] { return std::make_unique<CKtScsiInquiry>("CKtScsiInquiry"); },
                                {0x12, 0x00, 0x00, 0x00, 0x60, 0x00},
                                6,
                                96,
                                false},
                    CommandCase{"ReadCapacity",
                                [] { return std::make_unique<CKtReadCapacity>("CKtReadCapacity"); },
                                {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                                10,
                                8,
                                false},
                    CommandCase{"Read300x16",
                                [] { return std::make_unique<CKtRead>(300, 16, 512, "CKtRead"); },
                                {0x28, 0x00, 0x00, 0x00, 0x01, 0x2C, 0x00, 0x00, 0x10, 0x00},
                                10,
                                8192,
                                false},
                    CommandCase{"Write1x1",
                                [] { return std::make_unique<CKtWrite>(1, 1, 512, "CKtWrite"); },
                                {0x2A, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x01, 0x00},
                                522,
                                0,
                                true},
                    CommandCase{
                        "ReadWidestAddressAndCount",
                        [] { return std::make_unique<CKtRead>(0xFEDCBA98, 0xFFFF, 1, "CKtRead"); },
                        {0x28, 0x00, 0xFE, 0xDC, 0xBA, 0x98, 0x00, 0xFF, 0xFF, 0x00},
                        10,
                        0xFFFF,
                        false}),
    [](const testing::TestParamInfo<CommandCase>& param) { return param.param.label; });

TEST(CommandObjects, TransferOfMoreBlocksThanTheCdbCarriesIsRefused) {
  // 65,536 blocks would reach the CDB as 0; such a command refuses itself before any array.
  CKtRead read(0, 0x10000, 512, "CKtRead");
  CKtWrite write(0, 0x10000, 512, "CKtWrite");
  for (CKtDdiApi* command : {static_cast<CKtDdiApi*>(&read), static_cast<CKtDdiApi*>(&write)}) {
    EXPECT_EQ(command->GetErrorCode(), kt::kInvalidRequest);
    EXPECT_EQ(command->GetCommandArray(), nullptr);
    command->PrepareCdb();  // harmless
  }
  // With no array to copy into, the refused write must turn data away with an error.
  CKtByteArray data(16);
  EXPECT_EQ(write.SetWriteData(data), kt::kInvalidRequest);
}

// The count still fits the CDB, so only the size can cause the refusal. 65535 x 65538 is
// 4,295,032,830, which would wrap to 65,534 in 32 bits; a block length one smaller would give
// exactly 2^32 - 1.
TEST(CommandObjects, TransferWhoseDataExceeds32BitsIsRefused) {
  CKtWrite write(0, 0xFFFF, 0x10002, "CKtWrite");  // 65535 x 65538 bytes
  EXPECT_EQ(write.GetErrorCode(), kt::kInvalidRequest);
  CKtRead read(0, 0xFFFF, 0x10002, "CKtRead");
  EXPECT_EQ(read.GetErrorCode(), kt::kInvalidRequest);
}

TEST(CommandObjects, SetWriteDataFitsOrRefuses) {
  CKtWrite write(1, 1, 512, "CKtWrite");
  write.PrepareCdb();
  const std::vector<uint8_t> cdb = Bytes(*write.GetCommandArray(), 10);

  CKtByteArray tooMuch(513);
  tooMuch.Fill(0xEE);
  EXPECT_EQ(write.SetWriteData(tooMuch), kt::kPutDataTooLarge);
  // One byte too many is refused whole, not cut: the CDB stays and the 512 data bytes are still
  // the zeros they began as.
  std::vector<uint8_t> unchanged(522, 0);
  std::copy(cdb.begin(), cdb.end(), unchanged.begin());
  EXPECT_EQ(Bytes(*write.GetCommandArray(), 522), unchanged);

  CKtByteArray data(512);
  for (uint32_t i = 0; i < 512; ++i) {
    data.SetAt(i, static_cast<uint8_t>(i * 7));
  }
  EXPECT_EQ(write.SetWriteData(data), 0);
  // The data goes in after PrepareCdb here, so it must land from byte 10 on and leave the CDB as
  // it was.
  EXPECT_EQ(Bytes(*write.GetCommandArray(), 10), cdb);
  EXPECT_EQ(std::vector<uint8_t>(write.GetCommandArray()->Data() + 10,
                                 write.GetCommandArray()->Data() + 522),
            Bytes(data, 512));
}

// The reply's two big-endian values; a reply too short for the block length leaves it as it
// was and fails.
TEST(CommandObjects, ReadCapacityReplyGivesLastBlockAndLength) {
  const struct {
    const char* what;
    std::vector<uint8_t> reply;
    int32_t result;
    uint32_t last;
    uint32_t length;  // 77 before the call
  } cases[] = {
      {"whole reply", {0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x02, 0x00}, 0, 255, 512},
      {"reply short of the block length",
       {0x00, 0x00, 0x10, 0x00, 0x02},
       kt::kInvalidRequest,
       0x1000,
       77},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CKtReadCapacity capacity("CKtReadCapacity");
    // Even the short reply is accepted here; the failure comes only from GetData, which still
    // delivers the last block because its four bytes are whole.
    EXPECT_EQ(capacity.ProcessResponse(*MakeArray(c.reply)), 0);
    uint32_t last = 0;
    uint32_t length = 77;
    EXPECT_EQ(capacity.GetData(last, length), c.result);
    EXPECT_EQ(last, c.last);
    EXPECT_EQ(length, c.length);
  }
}

TEST(CommandObjects, ProcessResponseKeepsACopyAndItsLength) {
  CKtScsiInquiry inquiry("CKtScsiInquiry");
  // The values run from 0xA0 to 0xFF without wrapping, so no byte is zero and none could pass for
  // one cleared by the Fill below.
  std::vector<uint8_t> reply(96);
  for (size_t i = 0; i < reply.size(); ++i) {
    reply[i] = static_cast<uint8_t>(0xA0 + i);
  }
  {
    std::unique_ptr<CKtByteArray> given = MakeArray(reply);
    EXPECT_EQ(inquiry.ProcessResponse(*given), 0);
    given->Fill(0);  // the command keeps its own copy
  }
  CKtScsiInquiry::Reply out{};
  inquiry.GetData(out);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end()), reply);

  // Once a reply is in, the reported length is what arrived, 3 bytes, and no longer the 512 the
  // command asked for.
  CKtRead read(0, 1, 512, "CKtRead");
  read.ProcessResponse(*MakeArray({1, 2, 3}));
  uint32_t length = 0;
  read.GetResponseLength(length);
  EXPECT_EQ(length, 3u);
}

TEST(CommandObjects, ReadGetDataCopiesAsFarAsTheArrayReaches) {
  CKtRead read(0, 1, 4, "CKtRead");
  read.ProcessResponse(*MakeArray({1, 2, 3, 4}));
  CKtByteArray same(4);
  EXPECT_EQ(read.GetData(same), 0);
  EXPECT_EQ(Bytes(same, 4), (std::vector<uint8_t>{1, 2, 3, 4}));

  CKtByteArray wider(8);
  // The second argument is the position in the target. From 6, only two of the eight bytes remain,
  // so 1 and 2 are copied and 3 and 4 dropped, still with a result of 0.
  EXPECT_EQ(read.GetData(wider, 6), 0);
  EXPECT_EQ(Bytes(wider, 8), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 1, 2}));
  EXPECT_EQ(read.GetData(wider, 8), 0);  // nothing to copy, nothing touched
}

}  // namespace
