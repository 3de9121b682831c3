// A compressed firmware file of 2 GiB or more, or whose headers claim so, is refused with a line
// that names the file and says so, before anything is held for it; a claim the data does not
// bear out is refused by the stream too.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CKtFwComponent.h"
#include "KtInputError.h"
#include "KtInputFile.h"
#include "StreamBytes.h"
#include "ToolFiles.h"
#include "XzEdits.h"

namespace {

using xz_edits::Bytes;
using xz_edits::ClaimedSize;

// A frame of zstd: its content size (8 bytes) claims 2^40 bytes, a
// window of 1 KiB, then two raw blocks: 100 bytes (more than a firmware header), the last of 5.
TEST(FwComponentSize, FirmwareClaimingTooManyBytesIsRefusedByName) {
  Bytes zstd = {0x28, 0xB5, 0x2F, 0xFD, 0xC0, 0x00, 0, 0, 0, 0, 0, 1, 0, 0, 0x20, 0x03, 0x00};
  zstd.resize(zstd.size() + 100, 'h');
  const Bytes last = {0x29, 0x00, 0x00, 'h', 'e', 'l', 'l', 'o'};
  zstd.insert(zstd.end(), last.begin(), last.end());
  const struct {
    const char* label;
    std::function<void(Bytes&)> make;  // the file's bytes from those xz made of ab
    const char* sizeLine;
    const char* streamLine;
  } cases[] = {
      {"xz, 2^40 bytes", ClaimedSize(uint64_t{1} << 40),
       "xz data unpacks to 1099511627776 bytes, more than a firmware file can be (under 2 GiB)",
       "xz data is corrupt"},
      {"xz, 2^62 bytes", ClaimedSize(uint64_t{1} << 62),
       "xz data unpacks to 4611686018427387904 bytes, more than a firmware file can be (under 2 "
       "GiB)",
       "xz data is corrupt"},
      {"xz, 2 GiB", ClaimedSize(CKtFwComponent::kSizeLimit),
       "xz data unpacks to 2147483648 bytes, more than a firmware file can be (under 2 GiB)",
       "xz data is corrupt"},
      {"zstd, 2^40 bytes", [&](Bytes& bytes) { bytes = zstd; },
       "zstd data unpacks to 1099511627776 bytes, more than a firmware file can be (under 2 GiB)",
       "zstd data is corrupt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ToolFiles files;
    files.Run("xz -c ab > fw.xz");
    Bytes bytes = files.Bytes("fw.xz");
    c.make(bytes);
    files.Write("fw.xz", bytes);
    const std::string name = files.Path("fw.xz");
    xz_edits::ExpectInputError(name + ": " + c.sizeLine,
                               [&] { CKtFwComponent fw(name, "CKtFwComponent"); });
    xz_edits::ExpectInputError(name + ": " + c.streamLine,
                               [&] { ReadAll(*KtInputFile::Open(name)->OpenStream(), 65536); });
  }
}

}  // namespace
