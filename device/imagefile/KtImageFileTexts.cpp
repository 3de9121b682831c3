/*
 * Composes the refusal lines from a path, numbers and the system's own reason. Each function
 * returns a new string without a line break and touches no file, so the caller decides how it is
 * shown.
 */
#include "KtImageFileTexts.h"

namespace kt::text {

// A length of 1000 with 512-byte blocks reads "is 1000 bytes long, not a whole number of 512-byte
// blocks".
std::string ImageNotWholeBlocks(const std::string& path, uint64_t length, uint32_t blockSize) {
  return "image file " + path + " is " + std::to_string(length) +
         " bytes long, not a whole number of " + std::to_string(blockSize) + "-byte blocks";
}

// `length` is what the file has, `size` what was asked for; swapped, they would still compile.
std::string ImageLengthDiffers(const std::string& path, uint64_t length, uint64_t size) {
  return "image file " + path + " is " + std::to_string(length) + " bytes long, not the " +
         std::to_string(size) + " bytes given with -size";
}

std::string ImageEmpty(const std::string& path) {
  return "image file " + path + " is empty: a card image holds at least one 512-byte block";
}

std::string SizeOnBlockDevice(const std::string& path) {
  return "-size applies to image files, not to the block device " + path;
}

std::string NeitherDeviceNorImage(const std::string& path) {
  return path + " is neither a block device nor an image file";
}

std::string CannotCreateImage(const std::string& path, const std::string& reason) {
  return "cannot create image file " + path + ": " + reason;
}

// The hint about -size follows the reason, after a semicolon, only when `creatable` is set.
std::string CannotOpenDevice(const std::string& path, const std::string& reason, bool creatable) {
  return "cannot open " + path + ": " + reason +
         (creatable ? "; -size creates a new image file" : "");
}

}  // namespace kt::text
