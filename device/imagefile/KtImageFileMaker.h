#pragma once

#include <cstdint>
#include <string>

// Making the card image file that -size asks for where nothing exists yet, on the platform's
// file system (one implementation per platform). A file is only ever created new: never over
// something that exists, never through a symbolic link; and only a file made here is removed.
namespace image_file_maker {

// The size rules of a new image, the same on every platform: whole 512-byte blocks, fewer
// than 2^32 of them. "" when a file of `size` bytes may be made, otherwise the line that says
// why not.
std::string SizeRefusal(const std::string& path, uint64_t size);

// Creates the file with `size` bytes (sparse where the file system can). "" when it was made,
// otherwise the one line that says why not; nothing is left behind then.
std::string Create(const std::string& path, uint64_t size);

// The line Create would refuse with, found without creating anything (something, if only a
// link, at the path; a folder on the way missing or not writable); "" when it would make it.
std::string Refusal(const std::string& path, uint64_t size);

// Removes a file Create made.
void Remove(const std::string& path);

}  // namespace image_file_maker
