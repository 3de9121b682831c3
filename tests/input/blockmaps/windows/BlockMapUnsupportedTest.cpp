#include <gtest/gtest.h>

#include "KtBlockMap.h"
#include "KtInputError.h"

namespace {

// The Windows build has no XML reader for block maps: every map is refused with one line.
TEST(BlockMapParse, IsRefusedByThisBuild) {
  try {
    KtBlockMap::Parse("<bmap version=\"2.0\"/>", "m.bmap");
    ADD_FAILURE() << "parsed";
  } catch (const KtInputError& e) {
    EXPECT_STREQ("m.bmap: block maps are not supported by this build", e.what());
  }
}

}  // namespace
