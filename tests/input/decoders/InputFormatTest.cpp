/*
 * Checks how an input's compression is recognised from its first bytes and how a file name loses
 * the suffix that belongs to that format. Two tables drive the two tests: one hands short byte
 * sequences to Detect, the other passes a format and a file name to Name and StripSuffix. Rows are
 * independent of each other, and each sets a trace so that a failure names its row.
 */
#include "KtInputFormat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The first bytes of files as the tools write them, and near misses that stay plain.
TEST(InputFormat, DetectedByTheFirstBytes) {
  // The near misses mark where a match ends: gzip needs 0x08 as its third byte, so 1F 8B 07 is
  // plain; skippable zstd magics start with 0x50 to 0x5F, so 0x60 is plain; bzip2 needs a level
  // from 1 and the six magic bytes after it, so text that begins with BZh9 is plain.
  const struct {
    const char* label;
    std::vector<uint8_t> head;
    KtInputFormat format;
  } cases[] = {
      {"gzip", {0x1F, 0x8B, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03}, KtInputFormat::kGzip},
      {"gzip magic, no deflate", {0x1F, 0x8B, 0x07, 0x00}, KtInputFormat::kPlain},
      {"gzip magic alone", {0x1F, 0x8B}, KtInputFormat::kPlain},
      {"xz", {0xFD, '7', 'z', 'X', 'Z', 0x00, 0x00, 0x04}, KtInputFormat::kXz},
      {"xz magic cut", {0xFD, '7', 'z', 'X', 'Z'}, KtInputFormat::kPlain},
      {"zstd frame", {0x28, 0xB5, 0x2F, 0xFD, 0x24, 0x05}, KtInputFormat::kZstd},
      {"zstd skippable frame first", {0x50, 0x2A, 0x4D, 0x18, 0x04, 0, 0, 0}, KtInputFormat::kZstd},
      {"zstd last skippable magic", {0x5F, 0x2A, 0x4D, 0x18}, KtInputFormat::kZstd},
      {"no skippable magic", {0x60, 0x2A, 0x4D, 0x18}, KtInputFormat::kPlain},
      {"bzip2 block",
       {'B', 'Z', 'h', '9', 0x31, 0x41, 0x59, 0x26, 0x53, 0x59},
       KtInputFormat::kBzip2},
      {"bzip2 empty stream",
       {'B', 'Z', 'h', '1', 0x17, 0x72, 0x45, 0x38, 0x50, 0x90},
       KtInputFormat::kBzip2},
      {"bzip2 level 0",
       {'B', 'Z', 'h', '0', 0x31, 0x41, 0x59, 0x26, 0x53, 0x59},
       KtInputFormat::kPlain},
      {"BZh9 text", {'B', 'Z', 'h', '9', 't', 'e', 'x', 't', '.', '.'}, KtInputFormat::kPlain},
      {"bzip2 magic cut", {'B', 'Z', 'h', '9', 0x31, 0x41, 0x59}, KtInputFormat::kPlain},
      {"empty", {}, KtInputFormat::kPlain},
      {"firmware", {'S', 'T', 'M', 'P', 0x00, 0x01}, KtInputFormat::kPlain},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The empty row passes size 0 and possibly a null pointer, so the size has to be looked at
    // before a byte is.
    EXPECT_EQ(c.format, input_format::Detect(c.head.data(), c.head.size()));
  }
}

TEST(InputFormat, NamesAndSuffixes) {
  // A suffix goes only when it fits the format, in either case of letters, and leaves a file name
  // behind: images/.gz stays whole, and so does rootfs.ext4.xz under gzip.
  const struct {
    KtInputFormat format;
    const char* name;
    const char* file;
    const char* stripped;
  } cases[] = {
      {KtInputFormat::kPlain, "plain", "rootfs.ext4.gz", "rootfs.ext4.gz"},
      {KtInputFormat::kGzip, "gzip", "rootfs.ext4.gz", "rootfs.ext4"},
      {KtInputFormat::kGzip, "gzip", "ROOTFS.EXT4.GZ", "ROOTFS.EXT4"},
      {KtInputFormat::kGzip, "gzip", "rootfs.tgz", "rootfs.tgz"},
      {KtInputFormat::kGzip, "gzip", "rootfs.ext4.xz", "rootfs.ext4.xz"},
      {KtInputFormat::kGzip, "gzip", "rootfs", "rootfs"},
      {KtInputFormat::kGzip, "gzip", "images/.gz", "images/.gz"},
      {KtInputFormat::kGzip, "gzip", ".gz", ".gz"},
      {KtInputFormat::kXz, "xz", "/tmp/sdcard.img.xz", "/tmp/sdcard.img"},
      {KtInputFormat::kXz, "xz", "sdcard.img.zst", "sdcard.img.zst"},
      {KtInputFormat::kZstd, "zstd", "sdcard.img.zst", "sdcard.img"},
      {KtInputFormat::kZstd, "zstd", "sdcard.img.zstd", "sdcard.img"},
      {KtInputFormat::kBzip2, "bzip2", R"(C:\images\fw.sb.bz2)", R"(C:\images\fw.sb)"},
      {KtInputFormat::kBzip2, "bzip2", "fw.sb.bz", "fw.sb.bz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_STREQ(c.name, input_format::Name(c.format));
    EXPECT_EQ(c.stripped, input_format::StripSuffix(c.file, c.format));
  }
}

}  // namespace
