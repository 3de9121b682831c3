#pragma once

#include <cstdint>

// Writes to a card image file that keep it sparse. A run of zeros is not written: where the
// file holds no data in its range (a hole, as in a new image made with -size) it is skipped,
// where it holds data the range is punched out (fallocate PUNCH_HOLE, the length kept). Either
// way the file then reads as zeros there, as if they had been written, and an existing image
// ends with the bytes it would have had. Zero runs are found in the file's 4 KiB pieces, so
// that a hole spans whole file-system blocks; the other bytes are written as they are. A file
// system that knows no holes gets the zeros written.
class KtLinuxSparseImage {
 public:
  // The pieces whose zeros are looked for, at multiples of this from the file's start.
  static constexpr uint64_t kPieceBytes = 4096;

  // Writes `bytes` bytes at `offset` of the image file open as `fd`, which is `fileBytes` long;
  // nothing is written past its end as a hole. False with errno set when the system refuses.
  static bool Write(int fd, uint64_t fileBytes, uint64_t offset, const uint8_t* data,
                    uint64_t bytes);

  // Reads `bytes` bytes at `offset` of the image file open as `fd` into `data`, all of them
  // inside the file: its holes are filled with zeros here instead of by the kernel's page
  // cache, which is where a sparse image's reads of its empty stretches spend their time. A
  // file system that cannot say where its holes are gets every byte read. False with errno set
  // when the system refuses or the file ends first.
  static bool Read(int fd, uint64_t offset, uint8_t* data, uint64_t bytes);

  // True when all `bytes` bytes at `data` are zero.
  static bool IsZero(const uint8_t* data, uint64_t bytes);
};
