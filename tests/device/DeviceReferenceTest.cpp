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

// A reference that names a device in a way of its own: it says only what it must.
class NamedOtherwise : public CKtDeviceReference {
 public:
  Kind GetKind() const override { return Kind::DevicePath; }
  KtVolumeTarget GetVolumeTarget() const override {
    return KtVolumeTarget::ForPath("elsewhere", 0);
  }
};

// No drive stands behind a letter on this platform, and the base's answer is never removable.
// A path reference knows nothing until the transport has opened it.
TEST(DeviceReference, NothingIsRemovableBeforeTheDeviceIsKnown) {
  const std::unique_ptr<CKtDeviceReference> references[] = {
      std::make_unique<NamedOtherwise>(), std::make_unique<CKtDriveLetter>('e'),
      std::make_unique<CKtDevicePath>("/dev/sdb")};
  for (const auto& reference : references) {
    EXPECT_FALSE(reference->IsRemovable());
  }
}

// Each kind says what it is and what a transport opens for it; a letter of the upper half of
// the 8-bit range stays that character, not a negative one.
TEST(DeviceReference, EachKindNamesTheVolumeATransportOpens) {
  const CKtDriveLetter letter('\xE4');
  EXPECT_EQ(CKtDeviceReference::Kind::DriveLetter, letter.GetKind());
  EXPECT_TRUE(letter.GetVolumeTarget().IsLetter());
  EXPECT_EQ(u'\u00E4', letter.GetVolumeTarget().driveLetter);

  const CKtDevicePath image("./card.img", 1048576);
  EXPECT_EQ(CKtDeviceReference::Kind::DevicePath, image.GetKind());
  const KtVolumeTarget target = image.GetVolumeTarget();
  EXPECT_FALSE(target.IsLetter());
  EXPECT_EQ("./card.img", target.path);
  EXPECT_EQ(1048576u, target.imageSize);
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
