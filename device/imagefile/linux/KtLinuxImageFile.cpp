/*
 * Looks at a path before it is opened and returns the line that refuses it, or an empty string.
 * The kind of file is settled first, since the length rules hold only for regular files.
 */
#include "KtLinuxImageFile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "KtDeviceTexts.h"
#include "KtImageFileTexts.h"

namespace {

std::string NotWholeBlocks(const std::string& path, uint64_t length) {
  return kt::text::ImageNotWholeBlocks(path, length, KtLinuxImageFile::kBlockSize);
}

}  // namespace

std::string KtLinuxImageFile::Prepare(const std::string& path, uint64_t size) {
  struct stat st {};
  // A path that stat cannot reach is not refused here.
  if (::stat(path.c_str(), &st) != 0) {
    return {};
  }
  if (S_ISBLK(st.st_mode)) {
    return size == 0 ? std::string() : kt::text::SizeOnBlockDevice(path);
  }
  if (!S_ISREG(st.st_mode)) {
    return kt::text::NeitherDeviceNorImage(path);
  }
  const auto length = static_cast<uint64_t>(st.st_size);
  // A size of 0 skips this comparison.
  if (size != 0 && length != size) {
    return kt::text::ImageLengthDiffers(path, length, size);
  }
  // Needs its own test, as 0 % kBlockSize is 0 and would pass below.
  if (length == 0) {
    return kt::text::ImageEmpty(path);
  }
  if (length % kBlockSize != 0) {
    return NotWholeBlocks(path, length);
  }
  return {};
}
