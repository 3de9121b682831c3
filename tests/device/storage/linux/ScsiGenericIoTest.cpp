// The SG_IO sender: the header it hands the kernel, how it takes the kernel's answer, and the
// real call on a SCSI device of this machine where one exists (only INQUIRY and
// READ CAPACITY(10) are sent there: neither changes anything on the device).
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "CKtReadCapacity.h"
#include "CKtScsiInquiry.h"
#include "KtPassThroughRequest.h"
#include "ScsiGenericIo.h"

namespace {

// A directory that can't be opened gives an empty list, so a machine without
// /sys/class/scsi_generic simply adds no candidates from there.
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] != '.') {
        names.emplace_back(e->d_name);
      }
    }
    closedir(d);
  }
  return names;
}

// SCSI generic nodes first, then whole disks whose driver may answer SG_IO.
std::vector<std::string> CandidateNodes() {
  std::vector<std::string> nodes;
  for (const std::string& name : Entries("/sys/class/scsi_generic")) {
    nodes.push_back("/dev/" + name);
  }
  for (const std::string& name : Entries("/sys/block")) {
    // rfind with position 0 can only match at the start, which makes it a prefix test: "loop0"
    // gives 0 and is dropped, "sda" gives npos and is kept.
    if (name.rfind("loop", 0) != 0 && name.rfind("ram", 0) != 0 && name.rfind("zram", 0) != 0) {
      nodes.push_back("/dev/" + name);
    }
  }
  return nodes;
}

// The two results are separate: error tells whether the request was carried at all, status what
// the device said to it. A command can have error 0 and still end with a non-zero status.
struct Answer {
  int32_t error;
  uint8_t status;
  std::vector<uint8_t> reply;
};

Answer Send(int fd, CKtDdiApi& command) {
  command.PrepareCdb();
  uint32_t responseSize = 0;
  command.GetResponseLength(responseSize);
  KtPassThroughRequest request;
  EXPECT_EQ(request.Build(*command.GetCommandArray(), command.GetCdbLength(), false, responseSize),
            0);
  // Braced initialisers run from left to right, so the request is sent before GetScsiStatus reads
  // the answer. Plain function arguments would not promise that order.
  Answer answer{SendScsiGenericRequest(fd, request), request.GetScsiStatus(), {}};
  // The bytes are copied out because the request dies with this call. The full responseSize is
  // taken even after an error, so callers check error and status before they use the reply.
  answer.reply.assign(request.DataArea(), request.DataArea() + responseSize);
  return answer;
}

// A device node opened for the test, closed when it goes.
class ScsiNode {
 public:
  ScsiNode(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  // Leaves -1 in the source, so that its destructor doesn't close the descriptor that moved on.
  // FindAnsweringNode relies on this when it returns its local node.
  ScsiNode(ScsiNode&& other) noexcept
      : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}
  ScsiNode(const ScsiNode&) = delete;
  ScsiNode& operator=(const ScsiNode&) = delete;
  ScsiNode& operator=(ScsiNode&&) = delete;
  ~ScsiNode() {
    if (fd_ >= 0) {
      close(fd_);
    }
  }
  const std::string& Path() const { return path_; }
  int Fd() const { return fd_; }

 private:
  std::string path_;
  int fd_;
};

// The first node that answers INQUIRY with no error and status 0 is returned still open; a node
// that fails is closed at the end of its loop pass.
std::optional<ScsiNode> FindAnsweringNode() {
  for (const std::string& path : CandidateNodes()) {
    ScsiNode node(path, open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (node.Fd() < 0) {
      continue;
    }
    CKtScsiInquiry inquiry("CKtScsiInquiry");
    const Answer answer = Send(node.Fd(), inquiry);
    if (answer.error == 0 && answer.status == 0) {
      return node;
    }
  }
  return std::nullopt;
}

struct HeaderCase {
  const char* label;
  bool dataOut;
  uint32_t responseSize;
  uint32_t outgoing;
  int direction;
  uint32_t dataLength;
};

TEST(ScsiGenericIo, HeaderCarriesDirectionCdbDataSenseAndTimeout) {
  for (const HeaderCase& c : {HeaderCase{"inquiry", false, 96, 0, SG_DXFER_FROM_DEV, 96},
                              HeaderCase{"write", true, 0, 512, SG_DXFER_TO_DEV, 512},
                              HeaderCase{"no data", false, 0, 0, SG_DXFER_NONE, 0}}) {
    SCOPED_TRACE(c.label);
    // Command and outgoing data share one array: the write case has 522 bytes, the first 10 for
    // the CDB and the other 512 for the data.
    CKtByteArray command(10 + c.outgoing);
    command.SetAt(0, 0x2A);
    command.SetAt(9, 0x5C);
    KtPassThroughRequest request;
    ASSERT_EQ(request.Build(command, 10, c.dataOut, c.responseSize), 0);
    const sg_io_hdr_t header = MakeScsiGenericHeader(request);
    EXPECT_EQ(header.interface_id, 'S');
    EXPECT_EQ(header.dxfer_direction, c.direction);
    EXPECT_EQ(header.cmd_len, 10);
    // The header holds pointers into the request rather than copies, so the request must outlive
    // it.
    EXPECT_EQ(header.cmdp, request.Cdb());
    EXPECT_EQ(header.cmdp[0], 0x2A);
    EXPECT_EQ(header.cmdp[9], 0x5C);
    EXPECT_EQ(header.dxfer_len, c.dataLength);
    EXPECT_EQ(header.dxferp, request.DataArea());
    EXPECT_EQ(header.mx_sb_len, 18);
    EXPECT_EQ(header.sbp, request.SenseArea());
    // sg_io_hdr_t counts in milliseconds, so this is 120 seconds.
    EXPECT_EQ(header.timeout, 120000u);
  }
}

struct ResultCase {
  const char* label;
  unsigned char status;
  unsigned char senseWritten;
  unsigned short hostStatus;
  unsigned short driverStatus;
  int32_t error;
};

// A check condition is still a delivered answer: error stays 0 even with driver status 0x08. A
// host status of 0x01 or a driver status of 0x06 gives EIO instead.
TEST(ScsiGenericIo, AnswerIsTakenLikeTheStorageStackFillsIt) {
  for (const ResultCase& c : {ResultCase{"good", 0, 0, 0, 0, 0},
                              ResultCase{"check condition with sense", 0x02, 18, 0, 0x08, 0},
                              ResultCase{"short sense", 0x02, 8, 0, 0x08, 0},
                              ResultCase{"host could not reach the device", 0, 0, 0x01, 0, EIO},
                              ResultCase{"driver timed out", 0, 0, 0, 0x06, EIO}}) {
    SCOPED_TRACE(c.label);
    CKtByteArray command(6);
    KtPassThroughRequest request;
    ASSERT_EQ(request.Build(command, 6, false, 96), 0);
    // No device is needed: the header is built as for sending, then the fields the kernel would
    // fill are set by hand.
    sg_io_hdr_t header = MakeScsiGenericHeader(request);
    header.status = c.status;
    header.sb_len_wr = c.senseWritten;
    header.host_status = c.hostStatus;
    header.driver_status = c.driverStatus;
    EXPECT_EQ(TakeScsiGenericResult(header, request), c.error);
    if (c.error == 0) {
      EXPECT_EQ(request.GetScsiStatus(), c.status);
      // The short case expects 8, which shows that the length comes from what was written and not
      // from the 18 bytes of room.
      EXPECT_EQ(request.GetSenseInfoLength(), c.senseWritten);
    }
  }
}

TEST(ScsiGenericIo, RealDeviceAnswersInquiryAndReadCapacity) {
  std::optional<ScsiNode> node = FindAnsweringNode();
  if (!node) {
    GTEST_SKIP() << "no SCSI device on this machine answers SG_IO (no /dev/sg node, no disk whose "
                    "driver speaks SCSI); the real-device path is not exercised here";
  }
  CKtScsiInquiry inquiry("CKtScsiInquiry");
  const Answer identity = Send(node->Fd(), inquiry);
  ASSERT_EQ(identity.error, 0) << node->Path();
  EXPECT_EQ(identity.status, 0) << node->Path();
  // Byte 4 counts the bytes that follow it, so the whole length is that value plus 5: 31 gives 36.
  EXPECT_GE(identity.reply[4] + 5, 36) << "standard inquiry data holds vendor and product";

  CKtReadCapacity capacity("CKtReadCapacity");
  const Answer size = Send(node->Fd(), capacity);
  ASSERT_EQ(size.error, 0) << node->Path();
  // A drive without a medium may refuse this command, so a non-zero status passes and only a
  // transport error fails the test.
  if (size.status == 0) {
    // The block length is big-endian in bytes 4 to 7: 00 00 02 00 gives 512. Widening to uint32_t
    // first keeps a high top byte from being shifted into the sign bit of an int.
    const uint32_t blockLength = uint32_t{size.reply[4]} << 24 | uint32_t{size.reply[5]} << 16 |
                                 uint32_t{size.reply[6]} << 8 | size.reply[7];
    EXPECT_GE(blockLength, 512u) << node->Path();
  }
}

}  // namespace
