#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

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

struct RemovableCase {
  std::string what;
  std::unique_ptr<CKtDeviceReference> reference;
  bool removable;
};

// The references of each kind, and whether each is removable before any transport has opened
// its device: the base says no, a path knows nothing until it is opened, and a drive letter is
// removable exactly when the system reports the letter's drive as removable.
std::vector<RemovableCase> RemovableCases() {
  std::vector<RemovableCase> cases;
  cases.push_back({"a reference of its own kind", std::make_unique<NamedOtherwise>(), false});
  cases.push_back({"a device path", std::make_unique<CKtDevicePath>("/dev/sdb"), false});
#ifdef _WIN32
  char windows[MAX_PATH] = {};
  if (GetSystemWindowsDirectoryA(windows, MAX_PATH) != 0) {
    cases.push_back({std::string("the system's own drive ") + windows[0],
                     std::make_unique<CKtDriveLetter>(windows[0]), false});
  }
  const DWORD drives = GetLogicalDrives();
  for (char letter = 'D'; letter <= 'Z'; ++letter) {
    if ((drives & (1u << (letter - 'A'))) == 0) {
      cases.push_back({std::string("the letter without a drive ") + letter,
                       std::make_unique<CKtDriveLetter>(letter), false});
      break;
    }
  }
  // A drive the system reports as removable: the one the test run names (under Wine, a folder
  // mapped as a floppy drive).
  if (const char* letter = std::getenv("CARDPREP_TEST_REMOVABLE_LETTER")) {
    cases.push_back({std::string("the removable drive ") + letter[0],
                     std::make_unique<CKtDriveLetter>(letter[0]), true});
  }
#else
  // No letter names a drive on this platform.
  cases.push_back({"the drive letter E", std::make_unique<CKtDriveLetter>('E'), false});
#endif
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
