/*
 * Serves reads, writes and syncs of a card out of one backing file, with the faults and speed caps
 * its options ask for. Read and Write first decide whether the request fails, then move the bytes
 * through Load or StoreKept; a request that succeeds then waits on its rate limiter and is
 * counted. Both ways end in Wrapped, which folds card offsets onto the real size. Fault ranges are
 * compared with the card's offsets before that folding. Once removed_ is set, nothing here clears
 * it.
 */
#include "SimulatedMedium.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

SimulatedMedium::SimulatedMedium(const SimCardOptions& options)
    : options_(options), readLimiter_(options.readRate), writeLimiter_(options.writeRate) {
  fd_ = ::open(options_.backingFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) {
    throw std::runtime_error("cannot open the backing file " + options_.backingFile + ": " +
                             std::strerror(errno));
  }
  struct stat info {};
  // The file is resized only when its size differs; without O_TRUNC, bytes already in it up to the
  // real size are kept.
  if (::fstat(fd_, &info) != 0 || (static_cast<uint64_t>(info.st_size) != options_.realSize &&
                                   ::ftruncate(fd_, static_cast<off_t>(options_.realSize)) != 0)) {
    // Saved first, since close may change errno. The close is needed here because the destructor
    // does not run when a constructor throws.
    const int error = errno;
    ::close(fd_);
    throw std::runtime_error("cannot size the backing file " + options_.backingFile + ": " +
                             std::strerror(error));
  }
}

SimulatedMedium::~SimulatedMedium() { ::close(fd_); }

// Counts the failure and returns the error negated, so callers can tell it from a byte count.
long SimulatedMedium::Fail(int error) {
  ++failedRequests_;
  return -error;
}

bool SimulatedMedium::TouchesBadRange(uint64_t offset, std::size_t size) const {
  return std::any_of(options_.badRanges.begin(), options_.badRanges.end(),
                     [&](const ByteRange& range) { return range.Overlaps(offset, size); });
}

// Walks a request piece by piece over the real size (a counterfeit card wraps its offsets), each
// piece handed to transfer(bytes into the request, place on the backing file, length).
template <typename Transfer>
bool SimulatedMedium::Wrapped(std::size_t size, uint64_t offset, Transfer transfer) const {
  // With a real size of 1000, 300 bytes at offset 900 go as 100 bytes at place 900, then 200 at
  // place 0. A short transfer just continues from where it stopped; a result of 0 ends the walk,
  // which would otherwise never advance.
  std::size_t done = 0;
  while (done < size) {
    const uint64_t place = (offset + done) % options_.realSize;
    const std::size_t piece =
        static_cast<std::size_t>(std::min<uint64_t>(size - done, options_.realSize - place));
    const ssize_t moved = transfer(done, static_cast<off_t>(place), piece);
    if (moved <= 0) {
      return false;
    }
    done += static_cast<std::size_t>(moved);
  }
  return true;
}

bool SimulatedMedium::Load(char* buffer, std::size_t size, uint64_t offset) const {
  return Wrapped(size, offset, [&](std::size_t at, off_t place, std::size_t piece) {
    return ::pread(fd_, buffer + at, piece, place);
  });
}

bool SimulatedMedium::Store(const char* buffer, std::size_t size, uint64_t offset) const {
  return Wrapped(size, offset, [&](std::size_t at, off_t place, std::size_t piece) {
    return ::pwrite(fd_, buffer + at, piece, place);
  });
}

// Stores only the gaps between dropped ranges. Writing 100 bytes at 100 with 120+20 and 130+30
// dropped stores 100 to 119 and 160 to 199.
bool SimulatedMedium::StoreKept(const char* buffer, std::size_t size, uint64_t offset) const {
  std::vector<ByteRange> dropped;
  for (const ByteRange& range : options_.droppedWrites) {
    if (range.Overlaps(offset, size)) {
      dropped.push_back(range);
    }
  }
  // The cursor only moves forward, so the ranges must come in order of their start.
  std::sort(dropped.begin(), dropped.end(),
            [](const ByteRange& a, const ByteRange& b) { return a.start < b.start; });
  const uint64_t end = offset + size;
  uint64_t cursor = offset;
  for (const ByteRange& range : dropped) {
    if (range.start > cursor && !Store(buffer + (cursor - offset),
                                       static_cast<std::size_t>(range.start - cursor), cursor)) {
      return false;
    }
    // The max keeps a range lying inside an earlier one from moving the cursor back; the min stops
    // it at the request's end.
    cursor = std::max(cursor, std::min(range.End(), end));
  }
  return cursor >= end ||
         Store(buffer + (cursor - offset), static_cast<std::size_t>(end - cursor), cursor);
}

long SimulatedMedium::Read(char* buffer, std::size_t size, uint64_t offset) {
  if (removed_) {
    return Fail(options_.removedError);
  }
  // Reading at or past the end is an end of file, not a failure; it also keeps the subtraction
  // below from wrapping.
  if (offset >= options_.capacity) {
    return 0;
  }
  size = static_cast<std::size_t>(std::min<uint64_t>(size, options_.capacity - offset));
  if (TouchesBadRange(offset, size) ||
      std::any_of(options_.unreadable.begin(), options_.unreadable.end(),
                  [&](const ByteRange& range) { return range.Overlaps(offset, size); })) {
    return Fail(EIO);
  }
  if (!Load(buffer, size, offset)) {
    return Fail(EIO);
  }
  readLimiter_.Take(size);
  bytesRead_ += size;
  return static_cast<long>(size);
}

long SimulatedMedium::Write(const char* buffer, std::size_t size, uint64_t offset) {
  if (removed_) {
    return Fail(options_.removedError);
  }
  // Written as a subtraction because offset + size could overflow. Unlike a read, a write across
  // the end is refused whole, not shortened.
  if (offset > options_.capacity || size > options_.capacity - offset) {
    return Fail(ENOSPC);
  }
  if (TouchesBadRange(offset, size)) {
    return Fail(EIO);
  }
  // With removeAfter 1000 and 900 bytes written, a write of 300 stores its first 100 and fails. A
  // write that reaches exactly 1000 succeeds, and the next non-empty one that gets this far
  // removes the card. Until then bytesWritten_ never exceeds removeAfter, so the subtraction
  // cannot wrap.
  if (options_.removeAfter && bytesWritten_ + size > *options_.removeAfter) {
    // Pulled out during this request: what came before the moment of removal is on the card.
    const auto kept = static_cast<std::size_t>(*options_.removeAfter - bytesWritten_);
    StoreKept(buffer, kept, offset);
    bytesWritten_ += kept;
    removed_ = true;
    return Fail(options_.removedError);
  }
  if (!StoreKept(buffer, size, offset)) {
    return Fail(EIO);
  }
  writeLimiter_.Take(size);
  bytesWritten_ += size;
  return static_cast<long>(size);
}

int SimulatedMedium::Sync() {
  if (removed_) {
    return static_cast<int>(Fail(options_.removedError));
  }
  return ::fdatasync(fd_) == 0 ? 0 : static_cast<int>(Fail(EIO));
}

// SimulatedCard::Counters reads pairs of a name and a number, so the names must match there and
// removed is given as 1 or 0.
std::string SimulatedMedium::Stats() const {
  return "read " + std::to_string(bytesRead_) + "\nwritten " + std::to_string(bytesWritten_) +
         "\nfailed " + std::to_string(failedRequests_) + "\nremoved " + (removed_ ? "1" : "0") +
         "\n";
}

// Leaves removed_ alone, so a removed card stays removed. The count towards removeAfter starts
// again, as it is bytesWritten_ itself.
void SimulatedMedium::ResetCounters() {
  bytesRead_ = 0;
  bytesWritten_ = 0;
  failedRequests_ = 0;
}
