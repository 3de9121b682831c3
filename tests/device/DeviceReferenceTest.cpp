#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "CKtDevicePath.h"
#include "CKtDeviceReference.h"
#include "CKtDriveLetter.h"

namespace {

TEST(DeviceReference, DriveLetterKeepsTheLetterExactlyAsGiven) {
  for (char letter : {'g', 'G', 'z', '1', '\xE4'}) {
    EXPECT_EQ(letter, CKtDriveLetter(letter).GetLetter());
  }
}

// No drive stands behind a letter on this platform, and a base reference is never removable.
// A path reference knows nothing until the transport has opened it.
TEST(DeviceReference, NothingIsRemovableBeforeTheDeviceIsKnown) {
  const std::unique_ptr<CKtDeviceReference> references[] = {
      std::make_unique<CKtDeviceReference>(), std::make_unique<CKtDriveLetter>('e'),
      std::make_unique<CKtDevicePath>("/dev/sdb")};
  for (const auto& reference : references) {
    EXPECT_FALSE(reference->IsRemovable());
  }
}

TEST(DeviceReference, DevicePathKeepsPathAndOptionalImageSize) {
  const CKtDevicePath node("/dev/mmcblk0");
  EXPECT_EQ("/dev/mmcblk0", node.GetPath());
  EXPECT_EQ(0u, node.GetImageSize());
  const CKtDevicePath image("./card.img", 0x40000000ull * 4);
  EXPECT_EQ("./card.img", image.GetPath());
  EXPECT_EQ(0x100000000ull, image.GetImageSize());
}

}  // namespace
