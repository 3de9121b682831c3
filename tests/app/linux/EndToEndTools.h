#pragma once

// What the end-to-end tests need to run the built program as a user would and to judge the card
// images it leaves with the standard tools (sfdisk, fsck.fat, mtools, e2fsck, cmp).

#include <cstdint>
#include <string>
#include <vector>

#include "RunTool.h"

namespace e2e {

constexpr uint32_t kBlock = 512;

// The built program with these options: standard output and the exit status. Nothing may go to
// standard error; a test fails when something does.
CommandResult RunCardPrep(const std::vector<std::string>& options);

// Empty when every tool the checks use is installed, else the name of one that is missing.
std::string MissingTool();

// One entry of the card's partition table as sfdisk reads it.
struct TableEntry {
  int number;  // 1 to 4
  uint64_t start;
  uint64_t size;
  std::string type;  // sfdisk's hexadecimal type without 0x, for example "b", "53", "10"
  bool operator==(const TableEntry& other) const;
};
std::vector<TableEntry> ReadTable(const std::string& image);

// Checks the FAT file system of blocks [start, start + blocks) of the image: fsck.fat -n finds
// nothing beyond the complaints CheckFatFile accepts, and mtools shows the label. Returns what
// failed, empty when all is well.
std::string CheckFatVolume(const std::string& image, uint64_t start, uint64_t blocks,
                           const std::string& label);

// e2fsck -fn on blocks [start, start + blocks) of the image; the report when it complains.
std::string CheckExt3(const std::string& image, uint64_t start, uint64_t blocks);

// Copies blocks [start, start + blocks) of a sparse image into a new sparse file.
void ExtractBlocks(const std::string& image, uint64_t start, uint64_t blocks,
                   const std::string& out);

// The written stretches of a sparse file: [offset, offset + length) in bytes, in order.
struct Extent {
  uint64_t offset;
  uint64_t length;
};
std::vector<Extent> DataExtents(const std::string& path);

// What a sparse image holds: its length, and where its written stretches lie with a hash of
// their bytes. A write anywhere (even of zeros into a hole) or a change of length changes it.
std::string Fingerprint(const std::string& path);

std::vector<uint8_t> ReadBytes(const std::string& path, uint64_t offset, uint64_t length);
std::vector<uint8_t> ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
uint32_t LittleEndian32(const std::vector<uint8_t>& bytes, std::size_t position);

// The file's bytes are at this block of the image (the last block padded with zeros).
// The FAT volume starting at block `start` of `image`, as mtools' -i takes it (shell-quoted).
std::string MtoolsVolume(const std::string& image, uint64_t start);

std::string CheckFileAt(const std::string& image, uint64_t block, const std::string& file);

// This many bytes that differ with the seed.
std::vector<uint8_t> MakePattern(std::size_t bytes, uint32_t seed);

// A firmware file of this many bytes: a 64-byte header with a magic and version numbers, then
// bytes that differ with the seed.
std::vector<uint8_t> MakeFirmware(std::size_t bytes, uint32_t seed);

// An ext3 file system image of this many MiB with one file in it, made with mke2fs.
std::string MakeExt3(const std::string& path, uint32_t mebibytes, const std::string& content);

}  // namespace e2e
