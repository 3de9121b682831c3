#pragma once

#include <cstdint>
#include <string>

// The lines that refuse a device path before it is opened, the same on every platform.
namespace kt::text {

std::string ImageNotWholeBlocks(const std::string& path, uint64_t length, uint32_t blockSize);
std::string ImageLengthDiffers(const std::string& path, uint64_t length, uint64_t size);
std::string ImageEmpty(const std::string& path);
std::string SizeOnBlockDevice(const std::string& path);
std::string NeitherDeviceNorImage(const std::string& path);
std::string CannotCreateImage(const std::string& path, const std::string& reason);
// A device path the system would not open; `creatable` adds that -size makes a new image file
// there.
std::string CannotOpenDevice(const std::string& path, const std::string& reason, bool creatable);

}  // namespace kt::text
