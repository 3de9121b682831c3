#pragma once

// What the simulated card program is told on its command line: the card it serves and how that
// card misbehaves.

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Bytes [start, start + length) of the card, as the card's user addresses them.
struct ByteRange {
  uint64_t start = 0;
  uint64_t length = 0;

  uint64_t End() const { return start + length; }
  bool Overlaps(uint64_t offset, uint64_t count) const {
    return offset < End() && start < offset + count;
  }
};

struct SimCardOptions {
  std::string mountPoint;
  std::string backingFile;
  uint64_t capacity = 0;  // bytes the card claims to hold
  uint64_t realSize =
      0;  // bytes it really holds; offsets wrap modulo this (equals capacity on an honest card)
  uint64_t readRate = 0;  // bytes per second; 0 for no cap
  uint64_t writeRate = 0;
  std::vector<ByteRange> badRanges;      // reads and writes touching them fail with EIO
  std::vector<ByteRange> droppedWrites;  // writes report success, the bytes are not stored
  std::vector<ByteRange> unreadable;     // reads touching them fail with EIO; writes land
  std::optional<uint64_t> removeAfter;   // bytes written after which the card is gone
  // What every request gets once the card is gone. EIO is what reads and writes on the open
  // device of a pulled USB reader get; ENODEV, ENXIO and ENOMEDIUM are met on other readers.
  int removedError = EIO;
  bool debug = false;  // libfuse's request trace on standard error
};

// The usage text, printed on a bad command line.
extern const char* const kSimCardUsage;

// Parses the arguments after the program's name. Throws std::invalid_argument, with what is
// wrong, on a command line it cannot take.
SimCardOptions ParseSimCardOptions(const std::vector<std::string>& arguments);

// A byte count: decimal digits with an optional binary suffix k, M or G ("64M").
uint64_t ParseByteCount(const std::string& text);
