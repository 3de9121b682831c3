// Write-behind on real files: writes past the page cache (aligned ones on a block device) and
// through it land alike on an image file and on a loop device over one. The loop device part is
// skipped, with the reason, where the kernel offers no loop devices or the tests are not root.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "BytePattern.h"
#include "CKtDevicePath.h"
#include "CKtNTScsiBlockDevice.h"
#include "LoopDevice.h"
#include "TempDir.h"

namespace {

struct AlignedDelete {
  void operator()(uint8_t* p) const { ::operator delete[](p, std::align_val_t{4096}); }
};

struct CardWriteCase {
  const char* name;
  uint32_t first;       // block
  uint32_t count;       // blocks
  size_t bufferOffset;  // bytes past a page boundary
};

// Writes every case through the block device on `reference` and reads each back; returns
// what the card should hold.
std::vector<uint8_t> WriteCases(CKtDeviceReference& reference) {
  const CardWriteCase cases[] = {
      {"aligned", 8, 2048, 0},
      {"unaligned position", 9, 2048, 0},
      {"unaligned length", 8, 2047, 0},
      {"unaligned buffer", 8, 2048, 16},
      {"overlapping the aligned run", 2050, 16, 0},
      {"last blocks", 8192 - 8, 8, 0},
  };
  CKtNTScsiBlockDevice device(&reference);
  device.OpenDrive();
  std::vector<uint8_t> expected(8192 * 512, 0);
  const std::unique_ptr<uint8_t[], AlignedDelete> buffer(
      static_cast<uint8_t*>(::operator new[](2048 * 512 + 4096, std::align_val_t{4096})));
  uint32_t seed = 0;
  for (const CardWriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> data = BytePattern(static_cast<size_t>(c.count) * 512, ++seed);
    uint8_t* at = buffer.get() + c.bufferOffset;
    std::copy(data.begin(), data.end(), at);
    device.WriteBlocks(c.first, c.count, at);
    std::copy(data.begin(), data.end(),
              expected.begin() + static_cast<std::ptrdiff_t>(c.first) * 512);
    std::vector<uint8_t> back(data.size());
    device.ReadBlocks(c.first, c.count, back.data());
    EXPECT_EQ(data, back);
  }
  device.Close();
  return expected;
}

std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes past the page cache (aligned ones on a block device) and through it land alike, also
// where both kinds meet; the card image never grows.
TEST(WriteBehindCard, AlignedAndUnalignedWritesLandAlike) {
  TempDir dir;
  const std::string path = dir.File("card.img");
  {
    SCOPED_TRACE("image file");
    std::filesystem::resize_file(dir.WriteFile("card.img", {}), 8192 * 512);
    CKtDevicePath reference(path, 8192 * 512);
    const std::vector<uint8_t> expected = WriteCases(reference);
    EXPECT_TRUE(FileBytes(path) == expected);
  }
  std::filesystem::resize_file(path, 0);
  std::filesystem::resize_file(path, 8192 * 512);
  std::vector<uint8_t> expected;
  if (const std::string why = LoopDevice::Unavailable(); !why.empty()) {
    GTEST_SKIP() << why;
  }
  {
    LoopDevice loop(path);
    SCOPED_TRACE("loop device");
    CKtDevicePath reference(loop.Path());
    expected = WriteCases(reference);
  }
  EXPECT_TRUE(FileBytes(path) == expected);
}

}  // namespace
