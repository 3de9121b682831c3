// Inputs on memory, as the fuzzers give them: a plain input is its own bytes, read in pieces of
// any size.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KtInputFile.h"
#include "KtMemorySource.h"
#include "StreamBytes.h"

namespace {

TEST(MemoryInput, PlainBytesAreTheirOwnData) {
  std::vector<uint8_t> bytes(1000);
  for (size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<uint8_t>(i * 7);
  }
  for (const size_t piece : {1u, 7u, 999u, 1000u, 4096u}) {
    SCOPED_TRACE(piece);
    KtInputFile file(std::make_unique<KtMemorySource>("fw.sb", bytes));
    EXPECT_EQ(KtInputFormat::kPlain, file.Format());
    EXPECT_EQ("fw.sb", file.Name());
    EXPECT_EQ(1000u, file.UncompressedSize());
    EXPECT_FALSE(file.Checked());
    std::unique_ptr<KtInputStream> stream = file.OpenStream();
    EXPECT_TRUE(bytes == ReadAll(*stream, piece));
    uint8_t more = 0;
    EXPECT_EQ(0u, stream->Read(&more, 1)) << "read again at the end";
  }
}

}  // namespace
