#include "KtLinuxSparseImage.h"

#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// The largest piece one pwrite call is given.
constexpr uint64_t kMaxSyscallBytes = 0x40000000;

bool WriteAll(int fd, uint64_t offset, const uint8_t* data, uint64_t bytes) {
  for (uint64_t done = 0; done < bytes;) {
    const ssize_t put = ::pwrite(fd, data + done, std::min(bytes - done, kMaxSyscallBytes),
                                 static_cast<off_t>(offset + done));
    if (put < 0 && errno == EINTR) {
      continue;
    }
    if (put <= 0) {
      if (put == 0) {
        errno = EIO;
      }
      return false;
    }
    done += static_cast<uint64_t>(put);
  }
  return true;
}

bool ReadAll(int fd, uint64_t offset, uint8_t* data, uint64_t bytes) {
  for (uint64_t done = 0; done < bytes;) {
    const ssize_t got = ::pread(fd, data + done, std::min(bytes - done, kMaxSyscallBytes),
                                static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      if (got == 0) {
        errno = EIO;  // the file ended before the range did
      }
      return false;
    }
    done += static_cast<uint64_t>(got);
  }
  return true;
}

// The zeros of [from, to) written as data, for a file system without holes.
bool WriteZeros(int fd, uint64_t from, uint64_t to) {
  static const std::vector<uint8_t> zeros(1 << 20, 0);
  for (uint64_t at = from; at < to;) {
    const uint64_t piece = std::min<uint64_t>(to - at, zeros.size());
    if (!WriteAll(fd, at, zeros.data(), piece)) {
      return false;
    }
    at += piece;
  }
  return true;
}

// Makes [from, to) of the file read as zeros without writing them.
bool MakeHole(int fd, uint64_t from, uint64_t to) {
  const off_t data = ::lseek(fd, static_cast<off_t>(from), SEEK_DATA);
  if (data < 0 && errno == ENXIO) {
    return true;  // no data from here to the end: a hole already
  }
  if (data >= 0 && static_cast<uint64_t>(data) >= to) {
    return true;  // the next data lies past the run
  }
  if (::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(from),
                  static_cast<off_t>(to - from)) == 0) {
    return true;
  }
  if (errno == EOPNOTSUPP || errno == ENOSYS) {
    return WriteZeros(fd, from, to);  // a file system without holes: plain zeros
  }
  return false;
}

}  // namespace

bool KtLinuxSparseImage::IsZero(const uint8_t* data, uint64_t bytes) {
  static const uint8_t zeros[kPieceBytes] = {};
  for (uint64_t at = 0; at < bytes;) {
    const uint64_t piece = std::min<uint64_t>(bytes - at, kPieceBytes);
    if (std::memcmp(data + at, zeros, piece) != 0) {
      return false;
    }
    at += piece;
  }
  return true;
}

bool KtLinuxSparseImage::Read(int fd, uint64_t offset, uint8_t* data, uint64_t bytes) {
  const uint64_t end = offset + bytes;
  // The length now, not at the open: a file cut short under the run must fail the read, not
  // read as one long hole.
  struct stat file {};
  if (::fstat(fd, &file) != 0 || end > static_cast<uint64_t>(file.st_size)) {
    return ReadAll(fd, offset, data, bytes);  // past the end the reads themselves fail
  }
  for (uint64_t at = offset; at < end;) {
    const off_t dataAt = ::lseek(fd, static_cast<off_t>(at), SEEK_DATA);
    if (dataAt < 0 && errno != ENXIO) {
      return ReadAll(fd, at, data + (at - offset), end - at);  // holes unknown: read it all
    }
    // ENXIO: no data from here to the end of the file, which reaches past the range.
    const uint64_t holeEnd = dataAt < 0 ? end : std::min<uint64_t>(end, dataAt);
    std::memset(data + (at - offset), 0, holeEnd - at);
    at = holeEnd;
    if (at == end) {
      break;
    }
    const off_t holeAt = ::lseek(fd, static_cast<off_t>(at), SEEK_HOLE);
    const uint64_t dataEnd = holeAt < 0 ? end : std::min<uint64_t>(end, holeAt);
    if (dataEnd <= at) {
      return ReadAll(fd, at, data + (at - offset), end - at);  // never stall on an odd answer
    }
    if (!ReadAll(fd, at, data + (at - offset), dataEnd - at)) {
      return false;
    }
    at = dataEnd;
  }
  return true;
}

bool KtLinuxSparseImage::Write(int fd, uint64_t fileBytes, uint64_t offset, const uint8_t* data,
                               uint64_t bytes) {
  const uint64_t end = offset + bytes;
  // Runs of pieces of one kind, zero or not, each piece ending at a multiple of kPieceBytes
  // or at the end of the write; a run of zeros ends at the end of the file at the latest.
  uint64_t runStart = offset;
  bool runZero = false;
  for (uint64_t at = offset; at < end;) {
    const uint64_t pieceEnd = std::min(end, (at / kPieceBytes + 1) * kPieceBytes);
    const bool zero = pieceEnd <= fileBytes && IsZero(data + (at - offset), pieceEnd - at);
    if (at == offset) {
      runZero = zero;
    } else if (zero != runZero) {
      const bool done = runZero ? MakeHole(fd, runStart, at)
                                : WriteAll(fd, runStart, data + (runStart - offset), at - runStart);
      if (!done) {
        return false;
      }
      runStart = at;
      runZero = zero;
    }
    at = pieceEnd;
  }
  if (bytes == 0) {
    return true;
  }
  return runZero ? MakeHole(fd, runStart, end)
                 : WriteAll(fd, runStart, data + (runStart - offset), end - runStart);
}
