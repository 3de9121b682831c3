// The real storage system on Linux sends SCSI commands only where the driver answers SG_IO: an
// image file and a loop device refuse them, and the image file's block device, asked who it is,
// gives no identity and stays open.
// The loop device case is skipped, with the reason, where the kernel offers no loop devices or
// the tests are not root.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "CKtDevicePath.h"
#include "CKtNTScsiBlockDevice.h"
#include "CKtScsiInquiry.h"
#include "CKtScsi_Nt.h"
#include "KtDeviceIdentity.h"
#include "KtErrorCodes.h"
#include "KtStorageSystem.h"
#include "KtVolumeTarget.h"
#include "LoopDevice.h"
#include "TempDir.h"

namespace {

// The real storage system: an image file and a loop device refuse SG_IO.
class LinuxPassThrough : public testing::Test {
 protected:
  std::string MakeImage() {
    return dir.WriteFile("card.img", std::vector<uint8_t>(64 * 512, 0x5A));
  }

  static int32_t InquiryThrough(const std::string& path) {
    CKtScsi_Nt transport(KtStorageSystem::Create(), KtVolumeTarget::ForPath(path, 0), "CKtScsi_Nt");
    CKtScsiInquiry inquiry("CKtScsiInquiry");
    return transport.SendCommand(inquiry);
  }

  TempDir dir;
};

TEST_F(LinuxPassThrough, ImageFileGivesControlFailure) {
  const std::string image = MakeImage();
  EXPECT_EQ(kt::kFailedIoControl, InquiryThrough(image));

  CKtDevicePath path(image);
  CKtNTScsiBlockDevice device(&path);
  device.OpenDrive();
  EXPECT_FALSE(QueryDeviceIdentity(device));
  EXPECT_TRUE(device.IsOpen());
}

TEST_F(LinuxPassThrough, LoopDeviceGivesControlFailure) {
  if (const std::string why = LoopDevice::Unavailable(); !why.empty()) {
    GTEST_SKIP() << why;
  }
  LoopDevice loop(MakeImage());
  EXPECT_EQ(kt::kFailedIoControl, InquiryThrough(loop.Path())) << loop.Path();
}

}  // namespace
