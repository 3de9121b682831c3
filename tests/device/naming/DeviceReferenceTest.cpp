#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "CKtDevicePath.h"
#include "CKtDeviceReference.h"
#include "CKtDriveLetter.h"
#include "DriveLetterCases.h"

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

// The references of each kind, and whether each is removable before any transport has opened
// its device: the base says no, a path knows nothing until it is opened, and a drive letter is
// removable exactly when the system reports the letter's drive as removable.
std::vector<RemovableCase> RemovableCases() {
  std::vector<RemovableCase> cases;
  cases.push_back({"a reference of its own kind", std::make_unique<NamedOtherwise>(), false});
  cases.push_back({"a device path", std::make_unique<CKtDevicePath>("/dev/sdb"), false});
  AddDriveLetterCases(cases);
  return cases;
}

TEST(DeviceReference, RemovableOnlyWhereTheSystemSaysTheDriveIs) {
  for (const RemovableCase& c : RemovableCases()) {
    EXPECT_EQ(c.removable, c.reference->IsRemovable()) << c.what;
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
