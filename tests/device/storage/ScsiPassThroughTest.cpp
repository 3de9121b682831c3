// Running SCSI command objects through the transport: the request that reaches the storage
// system, status, sense and error paths, the command-path block transfers, the block device's
// INQUIRY and READ CAPACITY and the identity shown to the user. The storage system is a fake
// that answers like a small SCSI disk (linux/LinuxPassThroughTest.cpp tries the real one on an
// image file and a loop device, which speak no SCSI).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "CKtByteArray.h"
#include "CKtDriveLetter.h"
#include "CKtNTScsiBlockDevice.h"
#include "CKtRead.h"
#include "CKtReadCapacity.h"
#include "CKtScsiInquiry.h"
#include "CKtScsi_Nt.h"
#include "CKtWrite.h"
#include "FakeStorageSystem.h"
#include "KtDeviceIdentity.h"
#include "KtErrorCodes.h"
#include "KtPassThroughRequest.h"
#include "MemoryBlockDevice.h"
#include "kt_error.h"

namespace {

// What the disk sees of one request.
struct SeenRequest {
  // The fake names a physical drive by its index, so 0 here means drive 0 and the volume has some
  // other id.
  KtStorageHandle::Id handle;
  std::vector<uint8_t> head;  // the 70 bytes before the data area
  // The whole request's length, head and data area together; the INQUIRY test expects 167.
  uint32_t totalLength;
};

// The disk a ScsiDisk plays, shared with the test.
struct ScsiDiskState {
  // Blocks of four bytes keep the long transfers small: 140000 blocks are 560000 bytes, yet their
  // counts still pass the 16-bit limit of one command.
  uint32_t blockLength = 4;
  // 200000 blocks of blockLength bytes, so the last address is 199999. A change of blockLength
  // must change this size with it, or the block count worked out in Answer shifts.
  std::vector<uint8_t> medium = std::vector<uint8_t>(200000 * 4);
  uint8_t peripheral = 0x00;  // qualifier and device type of the inquiry data
  // INQUIRY copies 8 bytes of the vendor and 16 of the product, so these strings must stay at
  // least that long.
  std::string vendor = "ACME    ";
  // The leading blank, the control character and the trailing blanks are there for the identity
  // test, which expects "Card Reader ?" from them.
  std::string product = " Card Reader \x01  ";
  // Changes the READ CAPACITY reply alone; reads and writes are still held to the medium's own
  // block count.
  std::optional<uint32_t> lastAddress;  // reported instead of the medium's own
  // Takes effect only when failFromRequest selects the request, and then wins over the sense
  // bytes.
  int32_t systemError = 0;              // the control request fails with this
  // Counted against the size of seen, so clearing seen starts the count again at 1.
  int failFromRequest = 0;              // 1-based; 0: answer every request
  std::vector<uint8_t> sense;           // given with CHECK CONDITION to a failing request
  std::vector<SeenRequest> seen;
};

// A fake storage system whose handles lead to a small SCSI disk: it answers INQUIRY,
// READ CAPACITY(10), READ(10) and WRITE(10) on its medium, and refuses with CHECK CONDITION
// (ILLEGAL REQUEST) a command whose data length does not match its CDB.
class ScsiDisk : public FakeStorageSystem {
 public:
  ScsiDisk(std::shared_ptr<FakeStorageState> fake, std::shared_ptr<ScsiDiskState> disk)
      : FakeStorageSystem(std::move(fake)), disk_(std::move(disk)) {}

  // The request is recorded before anything is decided, so failing requests are counted too, and
  // the head is copied as the transport built it, before a status or sense is written into it.
  int32_t SendPassThrough(const KtStorageHandle& handle, KtPassThroughRequest& request) override {
    disk_->seen.push_back({handle.GetId(),
                           std::vector<uint8_t>(request.Bytes(), request.Bytes() + 70),
                           request.GetTotalLength()});
    // The request just recorded is included, which makes the number 1-based: with failFromRequest
    // at 2, the first request gets 1 and is answered, the second gets 2 and fails.
    const int number = static_cast<int>(disk_->seen.size());
    if (disk_->failFromRequest != 0 && number >= disk_->failFromRequest) {
      // A system error comes back as the return value with the request left unchanged, while a
      // refusal by the device is a control request that worked and carries its bad news in the
      // status.
      if (disk_->systemError != 0) {
        return disk_->systemError;
      }
      return Check(request, disk_->sense);
    }
    return Answer(request);
  }

 private:
  // Reads the most significant byte first, as CDB fields are stored: FF FF with width 2 gives
  // 65535. A width above 4 would shift the leading bytes out.
  static uint32_t BigEndian(const uint8_t* bytes, int width) {
    uint32_t value = 0;
    for (int i = 0; i < width; ++i) {
      value = value << 8 | bytes[i];
    }
    return value;
  }

  // Returns 0 because the control request itself succeeded; the transport has to look at status
  // 0x02, CHECK CONDITION, to see that the command failed. The sense length is stored in one byte
  // and tells how much of the sense area counts.
  static int32_t Check(KtPassThroughRequest& request, const std::vector<uint8_t>& sense) {
    request.SetScsiStatus(0x02);
    std::memcpy(request.SenseArea(), sense.data(), sense.size());
    request.SetSenseInfoLength(static_cast<uint8_t>(sense.size()));
    return 0;
  }

  int32_t Answer(KtPassThroughRequest& request) {
    const uint8_t* cdb = request.Cdb();
    uint8_t* data = request.DataArea();
    // 800000 bytes at 4 bytes a block give 200000 blocks, the bound for the transfers below.
    const uint32_t blocks = static_cast<uint32_t>(disk_->medium.size() / disk_->blockLength);
    switch (cdb[0]) {
      case 0x12:
        data[0] = disk_->peripheral;
        // The additional length counts the bytes after byte 4, so 91 announces a reply of 5 + 91 =
        // 96 bytes. Bytes past the product name are left as the request had them.
        data[4] = 91;
        std::memcpy(data + 8, disk_->vendor.data(), 8);
        std::memcpy(data + 16, disk_->product.data(), 16);
        return 0;
      case 0x25: {
        // READ CAPACITY reports the last address and not the count, hence blocks - 1. For the
        // default medium 199999 goes out as 00 03 0D 3F, followed by the block length 00 00 00 04.
        const uint32_t last = disk_->lastAddress.value_or(blocks - 1);
        const uint8_t reply[8] = {uint8_t(last >> 24),
                                  uint8_t(last >> 16),
                                  uint8_t(last >> 8),
                                  uint8_t(last),
                                  uint8_t(disk_->blockLength >> 24),
                                  uint8_t(disk_->blockLength >> 16),
                                  uint8_t(disk_->blockLength >> 8),
                                  uint8_t(disk_->blockLength)};
        std::memcpy(data, reply, 8);
        return 0;
      }
      case 0x28:
      // READ(10) and WRITE(10) share one layout, with the address in bytes 2 to 5 and the count in
      // bytes 7 and 8, so one branch checks both and the operation code settles the direction.
      case 0x2A: {
        const uint32_t address = BigEndian(cdb + 2, 4);
        const uint32_t count = BigEndian(cdb + 7, 2);
        const uint64_t bytes = uint64_t{count} * disk_->blockLength;
        // The data length must be the CDB's count in bytes, the range must end within the medium
        // and the direction must fit the operation. The sum is made in 64 bits because address
        // 0xFFFFFFFF plus one block would wrap to 0 in 32 bits and pass.
        if (bytes != request.GetDataLength() || address + uint64_t{count} > blocks ||
            request.IsDataIn() != (cdb[0] == 0x28)) {
          // Sense key 5 is ILLEGAL REQUEST, and the additional code 0x24 says that a field of the
          // CDB is invalid; the default branch gives 0x20 for an unknown operation code.
          return Check(request, {0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x24, 0});
        }
        // Formed after the range check, so the copy below stays inside the medium.
        uint8_t* at = disk_->medium.data() + uint64_t{address} * disk_->blockLength;
        if (cdb[0] == 0x28) {
          std::memcpy(data, at, bytes);
        } else {
          std::memcpy(at, data, bytes);
        }
        return 0;
      }
      default:
        return Check(request, {0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x20, 0});
    }
  }

  // Shared with the fixture, so a test can change the disk's behaviour between two requests of an
  // open transport.
  std::shared_ptr<ScsiDiskState> disk_;
};

// A vector lets EXPECT_EQ compare sizes and contents at once and print both on a mismatch.
std::vector<uint8_t> Bytes(const CKtByteArray& array) {
  return std::vector<uint8_t>(array.Data(), array.Data() + array.GetSize());
}

class ScsiPassThrough : public testing::Test {
 protected:
  ScsiPassThrough()
      : fake(std::make_shared<FakeStorageState>()), disk(std::make_shared<ScsiDiskState>()) {}

  // Every call of the returned function makes a new storage system on the same two states. The
  // shared pointers are captured by value, so the function stays usable by a device that keeps it,
  // but a state assigned to the fixture later would not reach it.
  std::function<std::unique_ptr<KtStorageSystem>()> Factory() {
    return [f = fake, d = disk]() -> std::unique_ptr<KtStorageSystem> {
      return std::make_unique<ScsiDisk>(f, d);
    };
  }

  std::unique_ptr<CKtScsi_Nt> MakeTransport() {
    return std::make_unique<CKtScsi_Nt>(Factory()(), KtVolumeTarget::ForLetter(u'G'), "CKtScsi_Nt");
  }

  // Opens first and then searches for the drive, so commands go to the physical drive. Neither
  // step sends a SCSI command, so seen is still empty afterwards. EXPECT is used because ASSERT
  // cannot stand in a function that returns a value.
  std::unique_ptr<CKtScsi_Nt> MakeDriveTransport() {
    auto transport = MakeTransport();
    EXPECT_EQ(0, transport->Open());
    EXPECT_EQ(0, transport->FindPhysicalDrive());
    return transport;
  }

  // Clears systemError, so a test that wants the control request itself to fail must set
  // systemError after this call.
  void FailRequestsWith(std::vector<uint8_t> sense, int fromRequest = 1) {
    disk->failFromRequest = fromRequest;
    disk->systemError = 0;
    disk->sense = std::move(sense);
  }

  std::shared_ptr<FakeStorageState> fake;
  std::shared_ptr<ScsiDiskState> disk;
};

TEST_F(ScsiPassThrough, InquiryReplyReachesTheCommandObject) {
  auto transport = MakeDriveTransport();
  CKtScsiInquiry inquiry("CKtScsiInquiry");
  ASSERT_EQ(0, transport->SendCommand(inquiry));
  ASSERT_EQ(1u, disk->seen.size());
  EXPECT_EQ(167u, disk->seen[0].totalLength);
  // INQUIRY has a 6-byte CDB, and the data-in flag is 1 because the reply travels towards the
  // host.
  EXPECT_EQ(6, disk->seen[0].head[KtPassThroughRequest::kCdbLengthOffset]);
  EXPECT_EQ(1, disk->seen[0].head[KtPassThroughRequest::kDataInOffset]);
  CKtScsiInquiry::Reply reply{};
  inquiry.GetData(reply);
  EXPECT_EQ("ACME    ", std::string(reply.begin() + 8, reply.begin() + 16));
  // No sense is kept until a command ends in CHECK CONDITION.
  EXPECT_EQ(nullptr, transport->GetSenseData());
}

TEST_F(ScsiPassThrough, RequestGoesToThePhysicalDriveOnceOpenElseToTheVolume) {
  auto transport = MakeTransport();
  CKtReadCapacity first("CKtReadCapacity");
  ASSERT_EQ(0, transport->SendCommand(first));  // opens the volume on demand
  EXPECT_EQ(1, fake->Count("OpenVolume G"));
  ASSERT_EQ(0, transport->FindPhysicalDrive());
  CKtReadCapacity second("CKtReadCapacity");
  ASSERT_EQ(0, transport->SendCommand(second));
  ASSERT_EQ(2u, disk->seen.size());
  EXPECT_EQ(0, disk->seen[1].handle) << "the fake names a physical drive by its index";
  EXPECT_NE(disk->seen[0].handle, disk->seen[1].handle);
}

TEST_F(ScsiPassThrough, VolumeThatCannotBeOpenedSendsNothing) {
  // Without a volume number the fake refuses to open the volume, so SendCommand returns the code
  // of the failed open.
  fake->volumeNumber.reset();
  auto transport = MakeTransport();
  CKtScsiInquiry inquiry("CKtScsiInquiry");
  EXPECT_EQ(kt::kInvalidDeviceHandle, transport->SendCommand(inquiry));
  EXPECT_TRUE(disk->seen.empty());
}

TEST_F(ScsiPassThrough, StatusKeepsTheSenseAndFailedControlRequestLeavesIt) {
  auto transport = MakeDriveTransport();
  // Eighteen bytes with a marker in the last one, so sense cut short on its way would show.
  const std::vector<uint8_t> fullSense = {0x70, 0, 0x06, 0,    0, 0, 0, 10, 0,
                                          0,    0, 0,    0x28, 0, 0, 0, 0,  0x5A};
  // Shorter than the sense before it, so bytes left over from the longer one would show as a wrong
  // size.
  const std::vector<uint8_t> shortSense = {0x70, 0, 0x02, 0, 0, 0, 0, 0};

  struct Step {
    const char* label;
    std::vector<uint8_t> sense;  // empty: the control request fails
    int32_t result;
    std::vector<uint8_t> keptSense;
  };
  // The steps share one transport and depend on their order: the last one expects the sense that
  // the second left behind.
  const std::vector<Step> steps = {
      {"check condition", fullSense, kt::kFailedSendScsiCommand, fullSense},
      {"a second one replaces the sense", shortSense, kt::kFailedSendScsiCommand, shortSense},
      {"failed control request", {}, kt::kFailedIoControl, shortSense},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.label);
    FailRequestsWith(step.sense);
    // Set after FailRequestsWith, which zeroes it; the value makes the control request fail
    // instead of the command.
    disk->systemError = step.sense.empty() ? 5 : 0;
    CKtReadCapacity capacity("CKtReadCapacity");
    EXPECT_EQ(step.result, transport->SendCommand(capacity));
    ASSERT_NE(nullptr, transport->GetSenseData());
    EXPECT_EQ(step.keptSense, Bytes(*transport->GetSenseData()));
    // Both start at 1, so a sum of 0 shows that GetData wrote zeros and did not merely leave the
    // variables alone.
    uint32_t last = 1;
    uint32_t length = 1;
    capacity.GetData(last, length);
    EXPECT_EQ(0u, last + length) << "no reply reached the command";
  }
}

TEST_F(ScsiPassThrough, SystemThatCannotSendPassThroughGivesControlFailure) {
  // The plain fake, without ScsiDisk's answer to pass-through requests. The volume still opens on
  // demand, so the failure comes from the sending.
  CKtScsi_Nt transport(std::make_unique<FakeStorageSystem>(fake), KtVolumeTarget::ForLetter(u'G'),
                       "CKtScsi_Nt");
  CKtScsiInquiry inquiry("CKtScsiInquiry");
  EXPECT_EQ(kt::kFailedIoControl, transport.SendCommand(inquiry));
}

TEST_F(ScsiPassThrough, CommandThatRefusedItselfIsNotSent) {
  auto transport = MakeDriveTransport();
  // 0x10000 blocks do not fit the 16-bit count of READ(10), whose largest value is 65535. The
  // command holds that error from its construction, and SendCommand hands it on.
  CKtRead tooLong(0, 0x10000, 4, "CKtRead");
  EXPECT_EQ(kt::kInvalidRequest, transport->SendCommand(tooLong));
  EXPECT_TRUE(disk->seen.empty());
}

// The command path of the transport base, called past the storage-stack transfers.
struct TransferCase {
  const char* label;
  uint32_t first;
  uint32_t count;
  // The expected block count of each command in order; together they must make up count.
  std::vector<uint32_t> commandBlocks;
};

class CommandPathTransfer : public ScsiPassThrough,
                            public testing::WithParamInterface<TransferCase> {};

TEST_P(CommandPathTransfer, WritesAndReadsBackInCommandsOfAtMost65535Blocks) {
  const TransferCase& c = GetParam();
  auto transport = MakeDriveTransport();
  const uint32_t bytes = c.count * disk->blockLength;
  CKtByteArray out(bytes);
  for (uint32_t i = 0; i < bytes; ++i) {
    // i * 7 alone repeats every 256 bytes; adding i / 251 makes the repeats differ, byte 0 being 0
    // and byte 256 being 1. A portion written to the wrong place is therefore noticed.
    out.SetAt(i, static_cast<uint8_t>(i * 7 + i / 251));
  }
  // The qualified name bypasses the virtual override in CKtScsi_Nt, which would send the blocks as
  // plain writes and no commands.
  ASSERT_EQ(0, transport->CKtScsi::WriteBlocks(out, c.count, c.first, disk->blockLength));
  ASSERT_EQ(c.commandBlocks.size(), disk->seen.size());
  // Each command must begin where the one before ended: for 140000 blocks from 1000 the addresses
  // are 1000, 66535 and 132070.
  uint32_t address = c.first;
  for (size_t i = 0; i < c.commandBlocks.size(); ++i) {
    const std::vector<uint8_t>& head = disk->seen[i].head;
    const uint8_t* cdb = head.data() + KtPassThroughRequest::kCdbOffset;
    EXPECT_EQ(0x2A, cdb[0]);
    EXPECT_EQ(address,
              uint32_t{cdb[2]} << 24 | uint32_t{cdb[3]} << 16 | uint32_t{cdb[4]} << 8 | cdb[5])
        << i;
    EXPECT_EQ(c.commandBlocks[i], uint32_t{cdb[7]} << 8 | cdb[8]) << i;
    EXPECT_EQ(0, head[KtPassThroughRequest::kDataInOffset]);
    address += c.commandBlocks[i];
  }
  EXPECT_TRUE(std::equal(out.Data(), out.Data() + bytes,
                         disk->medium.begin() + c.first * disk->blockLength));

  // Leaves only the commands of the read to be counted.
  disk->seen.clear();
  CKtByteArray in(bytes);
  ASSERT_EQ(0, transport->CKtScsi::ReadBlocks(in, c.count, c.first, disk->blockLength));
  EXPECT_EQ(c.commandBlocks.size(), disk->seen.size());
  EXPECT_TRUE(in.IsEqual(out));
}

// 65535 and 65536 lie on the two sides of the 16-bit count; the last case needs two full commands
// and a rest, 140000 - 2 * 65535 = 8930.
INSTANTIATE_TEST_SUITE_P(Requests, CommandPathTransfer,
                         testing::Values(TransferCase{"one command", 5, 16, {16}},
                                         TransferCase{"largest single command", 0, 65535, {65535}},
                                         TransferCase{"one block past it", 7, 65536, {65535, 1}},
                                         TransferCase{
                                             "three commands", 1000, 140000, {65535, 65535, 8930}}),
                         [](const testing::TestParamInfo<TransferCase>& param) {
                           // Test names may hold only letters, digits and underscores, so "one
                           // block past it" becomes one_block_past_it. Labels must stay distinct
                           // after this change.
                           std::string name = param.param.label;
                           for (char& ch : name) {
                             ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           }
                           return name;
                         });

TEST_F(ScsiPassThrough, CommandPathWriteRefusesMoreDataThanTheRequestWrites) {
  auto transport = MakeDriveTransport();
  // One count fits a single command and the other would be split; in both cases one surplus byte
  // must be refused before the first command leaves.
  for (uint32_t count : {16u, 70000u}) {
    SCOPED_TRACE(count);
    CKtByteArray data(count * disk->blockLength + 1);
    EXPECT_EQ(kt::kPutDataTooLarge,
              transport->CKtScsi::WriteBlocks(data, count, 0, disk->blockLength));
  }
  EXPECT_TRUE(disk->seen.empty());
}

TEST_F(ScsiPassThrough, CommandPathStopsAtTheFirstFailingCommand) {
  auto transport = MakeDriveTransport();
  // 70000 blocks need commands of 65535 and 4465 blocks, and the second one is made to fail.
  FailRequestsWith({0x70, 0, 0x03, 0, 0, 0, 0, 0}, 2);
  CKtByteArray data(70000 * disk->blockLength);
  data.Fill(0xAB);
  EXPECT_EQ(kt::kFailedSendScsiCommand,
            transport->CKtScsi::WriteBlocks(data, 70000, 0, disk->blockLength));
  EXPECT_EQ(2u, disk->seen.size());
  EXPECT_EQ(0xAB, disk->medium[65535 * disk->blockLength - 1]) << "the first command was written";
  EXPECT_EQ(0, disk->medium[65535 * disk->blockLength]) << "nothing after the failing one";

  // Starts the request count afresh for the read.
  disk->seen.clear();
  FailRequestsWith({}, 1);
  disk->systemError = 5;
  CKtByteArray in(16 * disk->blockLength);
  in.Fill(0x11);
  EXPECT_EQ(kt::kFailedIoControl, transport->CKtScsi::ReadBlocks(in, 16, 0, disk->blockLength));
  EXPECT_EQ(std::vector<uint8_t>(in.GetSize(), 0x11), Bytes(in))
      << "a failed read leaves the array alone";
}

class ScsiBlockDeviceCommands : public ScsiPassThrough {
 protected:
  ScsiBlockDeviceCommands() : device(&letter, Factory()) { device.OpenDrive(); }

  // Declared before the device, which is given its address, so the letter is constructed first and
  // destroyed last.
  CKtDriveLetter letter{'G'};
  CKtNTScsiBlockDevice device;
};

TEST_F(ScsiBlockDeviceCommands, InquiryAndReadCapacityAnswer) {
  uint8_t reply[96];
  // Filled with a value the disk does not send, so the zero expected in byte 95 shows that the
  // reply covers all 96 bytes.
  std::memset(reply, 0xEE, sizeof reply);
  device.Inquiry(reply);
  EXPECT_EQ("ACME    ", std::string(reply + 8, reply + 16));
  EXPECT_EQ(0, reply[95]);
  uint32_t last = 0;
  uint32_t length = 0;
  device.ReadCapacity(last, length);
  EXPECT_EQ(199999u, last);
  EXPECT_EQ(4u, length);
}

TEST_F(ScsiBlockDeviceCommands, FailuresAreRaisedWithTheTransportCode) {
  struct Case {
    const char* label;
    int32_t systemError;
    int32_t code;
  };
  // Both cases carry sense bytes; the system error alone decides whether the command or the
  // control request fails, and so which code is raised.
  for (const Case& c : {Case{"check condition", 0, kt::kFailedSendScsiCommand},
                        Case{"control request", 5, kt::kFailedIoControl}}) {
    SCOPED_TRACE(c.label);
    FailRequestsWith({0x70, 0, 0x02, 0, 0, 0, 0, 0});
    disk->systemError = c.systemError;
    uint8_t reply[96];
    uint32_t last = 0;
    uint32_t length = 0;
    try {
      device.Inquiry(reply);
      ADD_FAILURE() << "Inquiry did not raise";
    } catch (const kt_error& e) {
      EXPECT_EQ(c.code, e.code());
    }
    try {
      device.ReadCapacity(last, length);
      ADD_FAILURE() << "ReadCapacity did not raise";
    } catch (const kt_error& e) {
      EXPECT_EQ(c.code, e.code());
    }
  }
}

TEST_F(ScsiBlockDeviceCommands, IdentityOfAnAnsweringDevice) {
  const std::optional<KtDeviceIdentity> identity = QueryDeviceIdentity(device);
  ASSERT_TRUE(identity);
  EXPECT_EQ("ACME", identity->vendor);
  // Outer blanks are trimmed and the control character is shown as a question mark.
  EXPECT_EQ("Card Reader ?", identity->product);
  // The count is the last address plus one, 199999 + 1.
  EXPECT_EQ(200000u, identity->blockCount.value_or(0));
  EXPECT_EQ(4u, identity->blockLength);

  // Adding one to this address would overflow 32 bits, so the count is left empty while the rest
  // of the identity remains.
  disk->lastAddress = 0xFFFFFFFF;  // more blocks than READ CAPACITY(10) can name
  const std::optional<KtDeviceIdentity> huge = QueryDeviceIdentity(device);
  ASSERT_TRUE(huge);
  EXPECT_FALSE(huge->blockCount);
}

TEST_F(ScsiBlockDeviceCommands, NoIdentityWhenTheDeviceDoesNotAnswer) {
  // The qualifier is the top three bits of the byte: 0x60 >> 5 is 3.
  disk->peripheral = 0x60;  // qualifier 3: no unit behind this target
  EXPECT_FALSE(QueryDeviceIdentity(device));
  disk->peripheral = 0;

  FailRequestsWith({0x70, 0, 0x05, 0, 0, 0, 0, 0}, 2);  // INQUIRY answers, READ CAPACITY does not
  EXPECT_FALSE(QueryDeviceIdentity(device));

  FailRequestsWith({}, 1);
  // Now the control request fails, which must also end in an empty identity and not in an
  // exception.
  disk->systemError = 25;
  EXPECT_FALSE(QueryDeviceIdentity(device));

  device.Close();
  EXPECT_FALSE(QueryDeviceIdentity(device)) << "a closed device is not asked";
}

// A device that answers no SCSI commands at all (the in-memory card) has no identity, and
// asking it raises nothing.
TEST(DeviceIdentity, NoneForADeviceWithoutCommands) {
  MemoryBlockDevice card(512, 64);
  EXPECT_FALSE(QueryDeviceIdentity(card));
  uint8_t reply[96] = {};
  // Asked directly, the card throws, so the empty identity above does not come from an INQUIRY
  // that was answered.
  EXPECT_THROW(card.Inquiry(reply), std::runtime_error);
}

}  // namespace
