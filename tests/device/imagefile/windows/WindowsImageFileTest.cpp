// Device paths on Windows: "\\.\PhysicalDriveN" is a physical drive, anything else a card
// image file (its tests shared with every platform are in ImageFileTest.cpp).
#include <gtest/gtest.h>

#include <string>

#include "CKtDevicePath.h"
#include "CKtNTScsiBlockDevice.h"
#include "OpenFailure.h"

namespace {

TEST(WindowsImageFile, SizeIsRefusedForAPhysicalDrive) {
  CKtDevicePath reference(R"(\\.\PhysicalDrive7)", 512);
  CKtNTScsiBlockDevice device(&reference);
  testing::internal::CaptureStdout();
  EXPECT_EQ(R"(-size applies to image files, not to the block device \\.\PhysicalDrive7)",
            OpenFailure(device));
  device.Close();
  testing::internal::GetCapturedStdout();
}

}  // namespace
