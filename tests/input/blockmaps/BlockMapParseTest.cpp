/*
 * Parses maps from text and holds the result, or the exact refusal, against what is expected. Two
 * tests take maps the parser must accept, and the first of them also runs the fixture image
 * through a range check by each parsed map. The last takes broken maps, many made by editing the
 * valid 2.0 one. Where a map is both edited and sealed, Seal comes last, since its digest covers
 * the whole text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BlockMapFixtures.h"
#include "KtBlockMap.h"
#include "KtInputError.h"
#include "KtRangeCheck.h"

namespace {

// The text with the first `from` replaced by `to`; `from` must be there.
std::string Edited(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  // Without this, replace() would throw std::out_of_range at npos and end the whole test; now the
  // failure is recorded and the case runs on with the text unchanged.
  if (at == std::string::npos) {
    ADD_FAILURE() << "\"" << from << "\" is not in the map";
    return text;
  }
  return text.replace(at, from.size(), to);
}

std::string AllReplaced(std::string text, const std::string& from, const std::string& to) {
  // The search goes on past what was put in. With "\n" to "\r\n" it resumes 2 characters on; from
  // `at` itself it would find the same "\n" again and never end.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Serves both as an expected value and as text to search for in the map, so it must stay the same
// as the checksum of range 3-4 in kFixtureMap14.
const std::string kRange34Sha256 =
    "a5139d2ea26eeaa65fbc1a08196b7ca08eeca08c2d99ba42c6715844ac92a041";

TEST(BlockMapParse, ReadsEveryVersionAsTheToolWroteIt) {
  // All the maps describe the same image, so only versions, checksum type and checksums vary. The
  // 1.2 map names no type and is still expected to give kSha1, with empty checksums. In the 2.1
  // case the blanks, the unknown element, the upper case and the CR LF are all in place before
  // Seal hashes the text; the checksum is expected back in lower case.
  struct Case {
    const char* label;
    std::string map;
    uint32_t major, minor;
    KtBlockMap::ChecksumType type;
    std::vector<std::string> checksums;  // of ranges 0, 3-4, 9
  } cases[] = {
      {"1.2: no checksums", kFixtureMap12, 1, 2, KtBlockMap::ChecksumType::kSha1, {"", "", ""}},
      {"1.3: sha1",
       kFixtureMap13,
       1,
       3,
       KtBlockMap::ChecksumType::kSha1,
       {"cced32eddcf9a826fcb9d5e03c65548b1179646d", "0e3188fd5cc5484683a049447261573697c0451d",
        "e5b11fe1cafd0672f0139c93f765644b60877b45"}},
      {"1.4: sha256 in the 2.0 layout",
       kFixtureMap14,
       1,
       4,
       KtBlockMap::ChecksumType::kSha256,
       {"aad1d60b070af655f5403a42173b0f3e06e74ce674e36c80e1ca0b0ca429671c", kRange34Sha256,
        "e54d246a699e4a645cfcfcdea7dba8fa3e38fea110aa2974324e47d06f50f561"}},
      {"2.0",
       FixtureMap20(),
       2,
       0,
       KtBlockMap::ChecksumType::kSha256,
       {"aad1d60b070af655f5403a42173b0f3e06e74ce674e36c80e1ca0b0ca429671c", kRange34Sha256,
        "e54d246a699e4a645cfcfcdea7dba8fa3e38fea110aa2974324e47d06f50f561"}},
      // A later minor version may add elements; ranges may be written with blanks and in
      // upper case; line ends may be CR LF.
      {"2.1 with an unknown element, CR LF, blanks in a range, upper-case checksum",
       Seal(AllReplaced(
           Edited(Edited(Edited(Edited(FixtureMap20(), "2.0", "2.1"), "> 3-4 <", "> 3 - 4 <"),
                         "<BlockMap>", "<Future a=\"b\"> x </Future>\n<BlockMap>"),
                  kRange34Sha256,
                  "A5139D2EA26EEAA65FBC1A08196B7CA08EECA08C2D99BA42C6715844AC92A041"),
           "\n", "\r\n")),
       2,
       1,
       KtBlockMap::ChecksumType::kSha256,
       {"aad1d60b070af655f5403a42173b0f3e06e74ce674e36c80e1ca0b0ca429671c", kRange34Sha256,
        "e54d246a699e4a645cfcfcdea7dba8fa3e38fea110aa2974324e47d06f50f561"}},
  };
  const std::vector<uint8_t> image = FixtureImage();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const KtBlockMap map = KtBlockMap::Parse(c.map, "m.bmap");
    EXPECT_EQ(c.major, map.majorVersion);
    EXPECT_EQ(c.minor, map.minorVersion);
    EXPECT_EQ(c.type, map.checksumType);
    EXPECT_EQ(10000u, map.imageSize);
    EXPECT_EQ(1024u, map.blockSize);
    EXPECT_EQ(10u, map.blocksCount);
    EXPECT_EQ(4u, map.mappedBlocksCount);
    // Stops the test here on a wrong count, as the lines below index ranges 0 to 2.
    ASSERT_EQ(3u, map.ranges.size());
    // First and last block of each range, both included: {3, 4} is two blocks.
    const uint64_t bounds[][2] = {{0, 0}, {3, 4}, {9, 9}};
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(bounds[i][0], map.ranges[i].first) << i;
      EXPECT_EQ(bounds[i][1], map.ranges[i].last) << i;
      EXPECT_EQ(c.checksums[i], map.ranges[i].checksum) << i;
    }
    // The last block holds 10000 - 9 * 1024 = 784 bytes.
    EXPECT_EQ(784u, map.RangeBytes(map.ranges[2]));
    // Blocks 0, 3-4 and 9 make 3856 bytes; counting 4 whole blocks would give 4096.
    EXPECT_EQ(1024u + 2048u + 784u, map.MappedBytes());
    KtRangeCheck check(map, "m.bmap");
    // Pieces of 1000 do not line up with blocks of 1024: range 0 goes as 1000 + 24, range 3-4 as
    // 1000 + 1000 + 48, block 9 as one piece of 784. The 1.2 map has no checksums to compare, so
    // here it shows only that nothing is raised.
    EXPECT_NO_THROW(CheckRanges(map, image, check, 1000));
  }
}

TEST(BlockMapParse, ReadsSmallerMaps) {
  // sha1 named by a 2.0 map, with ranges that carry no checksum (bmaptool create --no-checksum).
  std::string sha1 = Edited(FixtureMap20(), "<ChecksumType> sha256 ", "<ChecksumType> sha1 ");
  // Cuts from the blank before the attribute up to, but not including, the next '>', which leaves
  // a plain <Range>. Each search starts afresh because the erased text is gone, and the loop ends
  // when no attribute is left.
  for (size_t at = sha1.find(" chksum=\""); at != std::string::npos; at = sha1.find(" chksum=\"")) {
    sha1.erase(at, sha1.find('>', at) - at);
  }
  // Must follow the edits. Seal now finds sha1 as the type, so it swaps the 64-digit value for one
  // of 40 digits.
  sha1 = Seal(sha1);
  const KtBlockMap unchecked = KtBlockMap::Parse(sha1, "m.bmap");
  EXPECT_EQ(KtBlockMap::ChecksumType::kSha1, unchecked.checksumType);
  ASSERT_EQ(3u, unchecked.ranges.size());
  EXPECT_EQ("", unchecked.ranges[1].checksum);

  // An empty image maps nothing.
  const KtBlockMap empty = KtBlockMap::Parse(
      Seal("<bmap version=\"2.0\"><ImageSize>0</ImageSize><BlockSize>4096</BlockSize>"
           "<BlocksCount>0</BlocksCount><MappedBlocksCount>0</MappedBlocksCount>"
           "<ChecksumType>sha256</ChecksumType><BmapFileChecksum></BmapFileChecksum>"
           "<BlockMap/></bmap>"),
      "m.bmap");
  // This map has no blanks around its numbers, no XML declaration and a self-closed <BlockMap/>,
  // so it also shows that the parser needs none of these. An image size of 0 makes 0 blocks, which
  // an empty range list matches.
  EXPECT_EQ(0u, empty.blocksCount);
  EXPECT_TRUE(empty.ranges.empty());
  EXPECT_EQ(0u, empty.MappedBytes());
}

TEST(BlockMapParse, RefusesWhatItCannotTrustWithOneLine) {
  const std::string map = FixtureMap20();
  struct Case {
    const char* label;
    std::string map;
    // Several numbers sit just past a limit: 67108865 is 64 MiB + 1, 18446744073709551616 is 2^64
    // and fits no 64-bit number, and 10241 is 10 * 1024 + 1, which needs an 11th block. A
    // character of two UTF-8 bytes shows as two question marks, one for each byte.
    std::string line;
  } cases[] = {
      // Not a block map at all.
      {"empty", "", "m.bmap: block map is not valid XML: no element found on line 1"},
      {"text", "just some text", "m.bmap: block map is not valid XML: syntax error on line 1"},
      {"cut short", map.substr(0, 400),
       "m.bmap: block map is not valid XML: unclosed token on line 10"},
      {"another root", "<?xml version=\"1.0\" ?>\n<html><body/></html>\n",
       "m.bmap: not a block map (its root element is not <bmap>)"},
      {"document type", Edited(map, "<bmap ", "<!DOCTYPE bmap [<!ENTITY big \"more\">]>\n<bmap "),
       "m.bmap: block map declares a document type, which block maps never do"},
      // Versions.
      {"version 3.0", Seal(Edited(map, "\"2.0\"", "\"3.0\"")),
       "m.bmap: block map version 3.0 is not supported (1.x and 2.x are)"},
      {"version 0.9", Seal(Edited(map, "\"2.0\"", "\"0.9\"")),
       "m.bmap: block map version 0.9 is not supported (1.x and 2.x are)"},
      {"version without minor", Seal(Edited(map, "\"2.0\"", "\"2\"")),
       "m.bmap: block map version \"2\" is not major.minor"},
      {"no version", Seal(Edited(map, " version=\"2.0\"", "")), "m.bmap: block map has no version"},
      // Checksum types.
      {"md5", Seal(Edited(map, "> sha256 <", "> md5 <")),
       "m.bmap: block map checksum type md5 is not supported (sha1 and sha256 are)"},
      {"sha512", Seal(Edited(map, "> sha256 <", "> sha512 <")),
       "m.bmap: block map checksum type sha512 is not supported (sha1 and sha256 are)"},
      {"no checksum type", Seal(Edited(map, "<ChecksumType> sha256 </ChecksumType>", "")),
       "m.bmap: block map has no <ChecksumType>"},
      // The map's own checksum.
      {"changed after it was made", Edited(map, "<MappedBlocksCount> 4 ", "<MappedBlocksCount> 3 "),
       "m.bmap: block map checksum does not match its contents"},
      {"a range checksum changed", Edited(map, kRange34Sha256, "b" + kRange34Sha256.substr(1)),
       "m.bmap: block map checksum does not match its contents"},
      {"1.3 changed after it was made", Edited(kFixtureMap13, "> 3-4 <", "> 3-5 <"),
       "m.bmap: block map checksum does not match its contents"},
      {"no checksum of its own",
       Edited(kFixtureMap13,
              "<BmapFileSHA1> 04aec543f765b50d861b0063896a01ea41229be3 </BmapFileSHA1>", ""),
       "m.bmap: block map has no <BmapFileSHA1>"},
      {"checksum too short",
       Edited(map, map.substr(map.find("<BmapFileChecksum>"), 30), "<BmapFileChecksum> abc"),
       "m.bmap: block map checksum is not a sha256 digest"},
      // Numbers.
      {"two block sizes",
       Seal(Edited(map, "<BlockSize>", "<BlockSize> 1024 </BlockSize><BlockSize>")),
       "m.bmap: block map has more than one <BlockSize>"},
      {"no mapped count", Seal(Edited(map, "<MappedBlocksCount> 4 </MappedBlocksCount>", "")),
       "m.bmap: block map has no <MappedBlocksCount>"},
      {"block size with a unit", Seal(Edited(map, "> 1024 <", "> 1k <")),
       "m.bmap: block map <BlockSize> \"1k\" is not a whole number"},
      {"negative image size", Seal(Edited(map, "> 10000 <", "> -1 <")),
       "m.bmap: block map <ImageSize> \"-1\" is not a whole number"},
      {"image size past 64 bits", Seal(Edited(map, "> 10000 <", "> 18446744073709551616 <")),
       "m.bmap: block map <ImageSize> \"18446744073709551616\" is not a whole number"},
      {"block size 0", Seal(Edited(map, "> 1024 <", "> 0 <")),
       "m.bmap: block map block size of 0 bytes is out of range (1 byte to 64 MiB)"},
      {"block size past 64 MiB", Seal(Edited(map, "> 1024 <", "> 67108865 <")),
       "m.bmap: block map block size of 67108865 bytes is out of range (1 byte to 64 MiB)"},
      {"image size too large", Seal(Edited(map, "> 10000 <", "> 18446744073709551000 <")),
       "m.bmap: block map image size of 18446744073709551000 bytes is too large"},
      {"one block too many", Seal(Edited(map, "<BlocksCount> 10 ", "<BlocksCount> 11 ")),
       "m.bmap: block map counts 11 blocks, but 10000 bytes make 10 blocks of 1024 bytes"},
      {"one byte into another block", Seal(Edited(map, "> 10000 <", "> 10241 <")),
       "m.bmap: block map counts 10 blocks, but 10241 bytes make 11 blocks of 1024 bytes"},
      {"mapped count not the ranges'",
       Seal(Edited(map, "<MappedBlocksCount> 4 ", "<MappedBlocksCount> 5 ")),
       "m.bmap: block map counts 5 mapped blocks, but its ranges hold 4"},
      // Ranges.
      {"no block map",
       Seal(Edited(Edited(map, "<BlockMap>", "<Other>"), "</BlockMap>", "</Other>")),
       "m.bmap: block map has no <BlockMap>"},
      {"out of order", Seal(Edited(map, "> 0 <", "> 5 <")),
       "m.bmap: block map line 11: range 3-4 is out of order (after 5)"},
      {"overlapping", Seal(Edited(map, "> 3-4 <", "> 3-9 <")),
       "m.bmap: block map line 12: range 9 overlaps 3-9"},
      {"the same block twice", Seal(Edited(map, "> 3-4 <", "> 0-4 <")),
       "m.bmap: block map line 11: range 0-4 overlaps 0"},
      {"backwards", Seal(Edited(map, "> 3-4 <", "> 4-3 <")),
       "m.bmap: block map line 11: range 4-3 runs backwards"},
      {"past the image", Seal(Edited(map, "> 9 <", "> 9-10 <")),
       "m.bmap: block map line 12: range 9-10 is past the image's 10 blocks"},
      {"not numbers", Seal(Edited(map, "> 3-4 <", "> three <")),
       "m.bmap: block map line 11: range \"three\" is not a block number or two joined by '-'"},
      {"no number", Seal(Edited(map, "> 3-4 <", "> 3- <")),
       "m.bmap: block map line 11: range \"3-\" is not a block number or two joined by '-'"},
      {"range checksum not a digest", Seal(Edited(map, kRange34Sha256, "xyz")),
       "m.bmap: block map line 11: range 3-4 has a checksum that is not a sha256 digest"},
      {"other than ASCII shown as '?'", Seal(Edited(map, "> 3-4 <", "> 3\xC3\xA9x <")),
       "m.bmap: block map line 11: range \"3??x\" is not a block number or two joined by '-'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    try {
      KtBlockMap::Parse(c.map, "m.bmap");
      // Reached only when Parse raised nothing. It records the failure without leaving the loop,
      // so the remaining cases still run.
      ADD_FAILURE() << "accepted";
    } catch (const KtInputError& e) {
      // Compares the whole text, so a changed word, number or file name in a message fails its
      // case. An exception of another type is not caught here and fails the test.
      EXPECT_EQ(c.line, e.what());
    }
  }
}

}  // namespace
