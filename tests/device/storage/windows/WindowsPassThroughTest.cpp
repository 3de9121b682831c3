// The copy between the pass-through request and the structure of the program's own Windows
// build: what the control request is given, and what its answer puts back.
// windows.h first: ntddscsi.h uses its types.
#include <windows.h>

#include <ntddscsi.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "CKtByteArray.h"
#include "KtPassThroughRequest.h"
#include "ScsiPassThroughIo.h"

namespace {

// Returns a copy, since a byte vector can't simply be read as the structure. A change to the copy
// reaches the buffer only when it is copied back.
SCSI_PASS_THROUGH HeaderOf(const std::vector<uint8_t>& native) {
  SCSI_PASS_THROUGH header;
  std::memcpy(&header, native.data(), sizeof header);
  return header;
}

TEST(WindowsPassThrough, NativeRequestCarriesTheRequest) {
  struct Case {
    const char* label;
    bool dataOut;
    uint32_t outgoing;
    uint32_t responseSize;
    UCHAR dataIn;
  };
  for (const Case& c : {Case{"write of one block", true, 512, 0, SCSI_IOCTL_DATA_OUT},
                        Case{"inquiry", false, 0, 96, SCSI_IOCTL_DATA_IN}}) {
    SCOPED_TRACE(c.label);
    CKtByteArray command(10 + c.outgoing);
    for (uint32_t i = 0; i < command.GetSize(); ++i) {
      // Gives the CDB the values 1 to 10, none of them zero, so a lost or shifted byte shows. In
      // the longer write case the values wrap to 0 at index 255.
      command.SetAt(i, static_cast<uint8_t>(i + 1));
    }
    KtPassThroughRequest request;
    ASSERT_EQ(0, request.Build(command, 10, c.dataOut, c.responseSize));
    std::vector<uint8_t> native(NativePassThroughLength(request));
    PackNativePassThrough(request, native.data());

    const SCSI_PASS_THROUGH header = HeaderOf(native);
    EXPECT_EQ(sizeof(SCSI_PASS_THROUGH), header.Length);
    EXPECT_EQ(10, header.CdbLength);
    EXPECT_EQ(18, header.SenseInfoLength);
    EXPECT_EQ(c.dataIn, header.DataIn);
    EXPECT_EQ(request.GetDataLength(), header.DataTransferLength);
    // This field counts in seconds, not milliseconds.
    EXPECT_EQ(120u, header.TimeOutValue);
    EXPECT_EQ(0, std::memcmp(header.Cdb, command.Data(), 10));
    // The structure has room for 16 CDB bytes; the first one past the 10-byte command must be
    // zero.
    EXPECT_EQ(0, header.Cdb[10]);
    // The parts must follow each other without overlap: structure, 18 bytes of sense, then data.
    // The data ends exactly at the end of the buffer, so for the write DataBufferOffset is
    // native.size() minus 512.
    EXPECT_GE(header.SenseInfoOffset, sizeof(SCSI_PASS_THROUGH));
    EXPECT_GE(header.DataBufferOffset, header.SenseInfoOffset + 18);
    EXPECT_EQ(native.size(), header.DataBufferOffset + request.GetDataLength());
    EXPECT_EQ(0, std::memcmp(native.data() + header.DataBufferOffset, request.DataArea(),
                             request.GetDataLength()));
  }
}

TEST(WindowsPassThrough, AnswerIsCopiedBack) {
  CKtByteArray command(6);
  KtPassThroughRequest request;
  ASSERT_EQ(0, request.Build(command, 6, false, 96));
  std::vector<uint8_t> native(NativePassThroughLength(request));
  // Packing comes first because it sets the offsets at which the made-up answer is placed below.
  PackNativePassThrough(request, native.data());
  SCSI_PASS_THROUGH header = HeaderOf(native);
  header.ScsiStatus = 0x02;
  // Shorter than the 18 bytes offered, so the test can tell a length taken from the answer from
  // one left as it was.
  header.SenseInfoLength = 8;
  std::memcpy(native.data(), &header, sizeof header);
  for (uint32_t i = 0; i < 8; ++i) {
    // The eight bytes run from 0x70 to 0x77, and the last is the one checked after unpacking.
    native[header.SenseInfoOffset + i] = static_cast<uint8_t>(0x70 + i);
  }
  // The last of the 96 reply bytes, so a copy that stops early is noticed.
  native[header.DataBufferOffset + 95] = 0x42;

  UnpackNativePassThrough(native.data(), request);
  EXPECT_EQ(0x02, request.GetScsiStatus());
  EXPECT_EQ(8, request.GetSenseInfoLength());
  EXPECT_EQ(0x77, request.SenseArea()[7]);
  EXPECT_EQ(0x42, request.DataArea()[95]);
}

}  // namespace
