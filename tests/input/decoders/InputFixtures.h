#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The compressed inputs that the build made on the host with the real tools
// (make_fixtures.py beside this file): the originals a (700 KiB that compress badly, then
// well), b (300 KiB of another pattern), ab (both in turn) and empty, and one file per shape
// ("members.gz", "frames.zst", "streams.bz2"...).
namespace input_fixtures {

std::string Path(const std::string& name);
std::vector<uint8_t> Bytes(const std::string& name);

}  // namespace input_fixtures
