/*
 * Runs the built program and outside tools through the shell, and turns the card images they leave
 * into values that a test can compare: table entries, extents, hashes and failure texts. The
 * checkers return an empty string on success and otherwise say what failed. The volume checks
 * first copy the volume out of the image into a file named after it, let the tool judge that copy,
 * then remove it. Block numbers become byte offsets through kBlock. Because the copy's name
 * depends only on the image, two checks of the same kind must not run on one image at once.
 */
#include "EndToEndTools.h"

#include "FatCheck.h"
#include "Lines.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace e2e {

namespace {

// A file name in the system's temporary folder, removed with the object.
class ScratchFile {
 public:
  explicit ScratchFile(const char* stem) {
    // mkstemp overwrites the six X's in place, so the string must be writable and holds the real
    // name only after the call.
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(stem) + ".XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
      throw std::runtime_error("cannot make a scratch file");
    }
    ::close(fd);
    // Only the name is kept; the empty file stays on disk for a shell redirection to fill.
    path_ = pattern;
  }
  // A copy would remove the same file a second time, and the first removal would take it from the
  // other object.
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  ~ScratchFile() { std::filesystem::remove(path_); }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

// Each option is quoted on its own, so one with spaces stays a single argument. Standard error
// goes to a scratch file, where it can be checked apart from the output.
CommandResult RunCardPrep(const std::vector<std::string>& options) {
  const ScratchFile errors("cardprep-stderr");
  std::string command = ShellQuote(CARDPREP_BINARY);
  for (const std::string& option : options) {
    command += " " + ShellQuote(option);
  }
  command += " 2>" + ShellQuote(errors.Path());
  const CommandResult result = RunShell(command);
  // A nonzero exit status is a result for the caller to judge; only a negative one throws.
  if (result.status < 0) {
    throw std::runtime_error("cannot run " + command);
  }
  const std::vector<uint8_t> stderrBytes = ReadFile(errors.Path());
  if (!stderrBytes.empty()) {
    throw std::runtime_error("the program wrote to standard error: " +
                             std::string(stderrBytes.begin(), stderrBytes.end()));
  }
  return result;
}

std::string MissingTool() {
  for (const char* tool : {"sfdisk", "fsck.fat", "mdir", "minfo", "e2fsck", "mke2fs", "cmp"}) {
    if (!HaveTool(tool)) {
      return tool;
    }
  }
  return "";
}

bool TableEntry::operator==(const TableEntry& other) const {
  return number == other.number && start == other.start && size == other.size && type == other.type;
}

// Keeps the lines that begin with the image's own path. For card.img, "card.img1 : start= 2048,
// size= 4096, type=b" gives number 1, start 2048, size 4096 and type "b"; header lines such as
// "label: dos" are passed over.
std::vector<TableEntry> ReadTable(const std::string& image) {
  std::vector<TableEntry> entries;
  const CommandResult dump = RunTool("sfdisk --dump " + ShellQuote(image));
  for (const std::string& line : Lines(dump.output)) {
    const std::size_t colon = line.find(" : ");
    if (line.rfind(image, 0) != 0 || colon == std::string::npos) {
      continue;
    }
    TableEntry entry{std::stoi(line.substr(image.size(), colon - image.size())), 0, 0, ""};
    std::stringstream fields(line.substr(colon + 3));
    for (std::string field; std::getline(fields, field, ',');) {
      field.erase(0, field.find_first_not_of(' '));
      const std::size_t equals = field.find('=');
      // A flag such as "bootable" has no value and is skipped.
      if (equals == std::string::npos) {
        continue;
      }
      std::string value = field.substr(equals + 1);
      value.erase(0, value.find_first_not_of(' '));
      const std::string key = field.substr(0, equals);
      if (key == "start") {
        entry.start = std::stoull(value);
      } else if (key == "size") {
        entry.size = std::stoull(value);
      } else if (key == "type") {
        entry.type = value;
      }
    }
    entries.push_back(entry);
  }
  return entries;
}

// Data keeps its place relative to the volume: with start 2048, begin is 1048576, so data at byte
// 1049600 of the image lands at byte 1024 of the copy.
void ExtractBlocks(const std::string& image, uint64_t start, uint64_t blocks,
                   const std::string& out) {
  const int in = ::open(image.c_str(), O_RDONLY);
  const int target = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || target < 0) {
    if (in >= 0) ::close(in);
    if (target >= 0) ::close(target);
    throw std::runtime_error("cannot open " + image + " or " + out);
  }
  const auto begin = static_cast<off_t>(start * kBlock);
  const auto end = static_cast<off_t>((start + blocks) * kBlock);
  std::vector<char> buffer(1 << 20);
  // Only the written stretches of the sparse image are copied; holes stay holes.
  off_t position = begin;
  while (position < end) {
    // The seek fails when only a hole remains up to the end of the file. In that case, or when the
    // next data lies beyond the volume, the rest of the copy stays a hole.
    off_t data = ::lseek(in, position, SEEK_DATA);
    if (data < 0 || data >= end) {
      break;
    }
    // A stretch of data can run on past the volume, so it is cut at the volume's end.
    off_t hole = std::min<off_t>(::lseek(in, data, SEEK_HOLE), end);
    for (off_t at = data; at < hole;) {
      const auto want =
          static_cast<std::size_t>(std::min<off_t>(hole - at, static_cast<off_t>(buffer.size())));
      const ssize_t got = ::pread(in, buffer.data(), want, at);
      if (got <= 0 ||
          ::pwrite(target, buffer.data(), static_cast<std::size_t>(got), at - begin) != got) {
        break;
      }
      at += got;
    }
    position = hole;
  }
  // Writes alone would end the copy at its last data; this gives it the volume's full length even
  // when it ends in a hole.
  const int truncated = ::ftruncate(target, end - begin);
  ::close(in);
  ::close(target);
  if (truncated != 0) {
    throw std::runtime_error("cannot size " + out);
  }
}

// A file that cannot be opened gives an empty list, as does one that is all hole.
std::vector<Extent> DataExtents(const std::string& path) {
  std::vector<Extent> extents;
  const int in = ::open(path.c_str(), O_RDONLY);
  if (in < 0) {
    return extents;
  }
  const off_t end = ::lseek(in, 0, SEEK_END);
  for (off_t position = 0; position < end;) {
    const off_t data = ::lseek(in, position, SEEK_DATA);
    if (data < 0) {
      break;
    }
    const off_t hole = ::lseek(in, data, SEEK_HOLE);
    extents.push_back({static_cast<uint64_t>(data), static_cast<uint64_t>(hole - data)});
    position = hole;
  }
  ::close(in);
  return extents;
}

// A missing file has a fingerprint too, so a test can show that a file was not created. The hash
// starts afresh for each extent.
std::string Fingerprint(const std::string& path) {
  if (!std::filesystem::exists(path)) {
    return "missing";
  }
  std::string print = "length " + std::to_string(std::filesystem::file_size(path));
  for (const Extent& extent : DataExtents(path)) {
    const std::vector<uint8_t> bytes = ReadBytes(path, extent.offset, extent.length);
    uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (const uint8_t byte : bytes) {
      hash = (hash ^ byte) * 1099511628211ull;
    }
    print += ", " + std::to_string(extent.offset) + "+" + std::to_string(extent.length) + ":" +
             std::to_string(hash);
  }
  return print;
}

std::string CheckFatVolume(const std::string& image, uint64_t start, uint64_t blocks,
                           const std::string& label) {
  const std::string volume = image + ".fat";
  ExtractBlocks(image, start, blocks, volume);
  const FsckFatReport fsck = CheckFatFile(volume, label);
  std::filesystem::remove(volume);
  std::string failures;
  for (const std::string& line : fsck.unexpected) {
    failures += "fsck.fat: " + line + "\n";
  }
  // The label complaint is expected, so its absence counts as a failure; exit status 1 is still
  // accepted.
  if (!fsck.labelComplaint || fsck.summary.empty() || fsck.status > 1) {
    failures += "fsck.fat output:\n" + fsck.output;
  }
  const CommandResult mdir =
      RunTool("MTOOLS_SKIP_CHECK=1 mdir -i " + MtoolsVolume(image, start) + " ::");
  // The line break in the search text keeps a longer label with the same beginning from matching.
  if (mdir.status != 0 ||
      mdir.output.find(" Volume in drive : is " + label + "\n") == std::string::npos) {
    failures += "mdir:\n" + mdir.output;
  }
  return failures;
}

// The -f option forces a full check even if the file system is marked clean, and -n keeps e2fsck
// from changing anything.
std::string CheckExt3(const std::string& image, uint64_t start, uint64_t blocks) {
  const std::string volume = image + ".ext3";
  ExtractBlocks(image, start, blocks, volume);
  const CommandResult fsck = RunTool("e2fsck -fn " + ShellQuote(volume));
  std::filesystem::remove(volume);
  return fsck.status == 0 ? "" : fsck.output;
}

// Returns fewer bytes when the file ends early: 100 bytes asked for at offset 450 of a 500-byte
// file give 50.
std::vector<uint8_t> ReadBytes(const std::string& path, uint64_t offset, uint64_t length) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  std::vector<uint8_t> bytes(length);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(length));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  return ReadBytes(path, 0, std::filesystem::file_size(path));
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// The bytes 78 56 34 12 give 0x12345678; at() throws if fewer than four bytes remain.
uint32_t LittleEndian32(const std::vector<uint8_t>& bytes, std::size_t position) {
  return static_cast<uint32_t>(bytes.at(position)) |
         static_cast<uint32_t>(bytes.at(position + 1)) << 8 |
         static_cast<uint32_t>(bytes.at(position + 2)) << 16 |
         static_cast<uint32_t>(bytes.at(position + 3)) << 24;
}

std::string MtoolsVolume(const std::string& image, uint64_t start) {
  return ShellQuote(image + "@@" + std::to_string(start * kBlock));
}

std::string CheckFileAt(const std::string& image, uint64_t block, const std::string& file) {
  const uint64_t size = std::filesystem::file_size(file);
  const CommandResult same =
      RunTool("cmp -n " + std::to_string(size) + " " + ShellQuote(file) + " " + ShellQuote(image) +
              " 0 " + std::to_string(block * kBlock));
  if (same.status != 0) {
    return same.output;
  }
  // A file of 300000 bytes leaves 480 in its last block, so 32 bytes of padding are checked. The
  // outer remainder turns 512 into 0 for a file that fills its last block.
  const uint64_t tail = (kBlock - size % kBlock) % kBlock;
  const std::vector<uint8_t> padding = ReadBytes(image, block * kBlock + size, tail);
  if (std::any_of(padding.begin(), padding.end(), [](uint8_t b) { return b != 0; })) {
    return "the last block is not padded with zeros";
  }
  return "";
}

// The same seed gives the same bytes on every run. Each byte comes from bits 16 to 23 of the
// state, since the low bits of such a generator repeat after short periods.
std::vector<uint8_t> MakePattern(std::size_t bytes, uint32_t seed) {
  std::vector<uint8_t> data(bytes);
  uint32_t state = seed * 2654435761u + 1;
  for (uint8_t& byte : data) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<uint8_t>(state >> 16);
  }
  return data;
}

// Needs at least 58 bytes, as the last version number is written at offsets 56 and 57.
std::vector<uint8_t> MakeFirmware(std::size_t bytes, uint32_t seed) {
  std::vector<uint8_t> data = MakePattern(bytes, seed);
  // Header: magic, and the two version numbers (1.2.3 and 4.5.6) in their 4-byte slots.
  const uint8_t magic[] = {'S', 'T', 'M', 'P'};
  std::copy(std::begin(magic), std::end(magic), data.begin());
  const uint16_t versions[] = {1, 2, 3, 4, 5, 6};
  for (std::size_t i = 0; i < 6; ++i) {
    data[36 + 4 * i] = static_cast<uint8_t>(versions[i]);
    data[37 + 4 * i] = 0;
  }
  return data;
}

// The -d option fills the file system from a folder, so nothing has to be mounted. The folder is
// removed before the status is checked, so it goes even when mke2fs fails.
std::string MakeExt3(const std::string& path, uint32_t mebibytes, const std::string& content) {
  const std::string root = path + ".root";
  std::filesystem::create_directories(root);
  std::ofstream(root + "/hello.txt") << content;
  const CommandResult made = RunTool("mke2fs -q -F -t ext3 -d " + ShellQuote(root) + " " +
                                     ShellQuote(path) + " " + std::to_string(mebibytes) + "M");
  std::filesystem::remove_all(root);
  if (made.status != 0) {
    throw std::runtime_error("mke2fs failed: " + made.output);
  }
  return path;
}

}  // namespace e2e
