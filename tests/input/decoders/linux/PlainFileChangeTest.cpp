// A plain file changed while a run reads it, as only a shell beside the run can change it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KtInputFile.h"
#include "StreamBytes.h"
#include "ToolFiles.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A plain file that changes after it was measured (overwritten while a run reads it) gives what
// it holds when it is read; the size stays the measured one, for the reader to count against.
TEST(BrokenInput, PlainFileChangedWhileReadGivesWhatItHolds) {
  for (const char* now : {"b", "empty", "ab"}) {  // 700 KiB cut to 300 KiB, to nothing; grown
    SCOPED_TRACE(now);
    ToolFiles files;
    files.Run("cp a f");
    std::unique_ptr<KtInputFile> file = KtInputFile::Open(files.Path("f"));
    const uint64_t measured = file->UncompressedSize();
    std::unique_ptr<KtInputStream> stream = file->OpenStream();
    Bytes first(1000);
    ASSERT_EQ(first.size(), stream->Read(first.data(), first.size()));
    files.Run(std::string("cat ") + now + " > f");
    const Bytes held = files.Bytes(now);
    const Bytes rest =
        held.size() > first.size() ? Bytes(held.begin() + 1000, held.end()) : Bytes();
    EXPECT_TRUE(rest == ReadAll(*stream, 65536));
    EXPECT_EQ(measured, file->UncompressedSize());
  }
}

}  // namespace
