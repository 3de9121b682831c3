#include "KtImageFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "KtDeviceTexts.h"
#include "KtFileDescriptor.h"
#include "KtImageFileTexts.h"

namespace {

std::string NotWholeBlocks(const std::string& path, uint64_t length) {
  return kt::text::ImageNotWholeBlocks(path, length, KtImageFile::kBlockSize);
}

std::string Create(const std::string& path, uint64_t size) {
  if (size % KtImageFile::kBlockSize != 0) {
    return NotWholeBlocks(path, size);
  }
  if (size / KtImageFile::kBlockSize > UINT32_MAX) {
    return kt::text::kCardTooLarge;
  }
  KtFileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (!file.IsOpen() || ::ftruncate(file.Get(), static_cast<off_t>(size)) != 0) {
    const int error = errno;
    if (file.IsOpen()) {
      ::unlink(path.c_str());
    }
    return kt::text::CannotCreateImage(path, std::strerror(error));
  }
  return {};
}

}  // namespace

std::string KtImageFile::Prepare(const std::string& path, uint64_t size, KtOpenMode mode) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT && size != 0 && mode == KtOpenMode::kWrite) {
      return Create(path, size);
    }
    return {};
  }
  if (S_ISBLK(st.st_mode)) {
    return size == 0 ? std::string() : kt::text::SizeOnBlockDevice(path);
  }
  if (!S_ISREG(st.st_mode)) {
    return kt::text::NeitherDeviceNorImage(path);
  }
  const auto length = static_cast<uint64_t>(st.st_size);
  if (size != 0 && length != size) {
    return kt::text::ImageLengthDiffers(path, length, size);
  }
  if (length % kBlockSize != 0) {
    return NotWholeBlocks(path, length);
  }
  return {};
}
