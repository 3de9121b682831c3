// The kernel's tables as the program reads them: /proc/self/mountinfo, /proc/swaps, the uses of
// the disks made of them, and the sysfs attributes -list reads (numbers, device numbers,
// uevent names, SCSI serial number pages), all through their parsers' text.
#include <sys/sysmacros.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "KtDiskUses.h"
#include "KtMountTable.h"
#include "KtSwapTable.h"
#include "KtSysfsText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> texts = SplitAtNul(data, size);
  const std::string& mountinfo = texts[0];
  const std::string swaps = texts.size() > 1 ? texts[1] : std::string();

  const std::vector<KtMountTable::Mount> mounts = KtMountTable::Parse(mountinfo);
  const std::vector<std::string> areas = KtSwapTable::Parse(swaps);
  (void)KtMountTable::DecodeEscapes(mountinfo);
  // The disks beneath a device: itself and, for one of a few numbers, a stack of two.
  const KtDiskUses::Sources sources{
      [](dev_t device) {
        return major(device) == 253 ? std::vector<dev_t>{makedev(8, 0), makedev(8, 16)}
                                    : std::vector<dev_t>{device};
      },
      [](const std::string& path) { return path.size() % 3 == 0 ? makedev(8, 1) : dev_t{0}; },
      [](const std::string& path) { return path.empty() ? dev_t{0} : makedev(8, 2); }};
  (void)KtDiskUses::Collect(mounts, areas, sources);
  for (const KtMountTable::Mount& mount : mounts) {
    (void)KtDiskUses::IsSystemMountPoint(mount.mountPoint);
  }

  for (std::size_t i = 2; i < texts.size(); ++i) {
    const std::string& attribute = texts[i];
    (void)sysfs_text::Text(attribute);
    (void)sysfs_text::Number(attribute);
    (void)sysfs_text::DeviceNumber(attribute);
    (void)sysfs_text::NodeName(attribute, "sdb");
    (void)sysfs_text::UnitSerial(attribute);
  }
  return 0;
}
