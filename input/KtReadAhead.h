#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "KtInputStream.h"

// Reads an input's data ahead of the one who writes it: a thread pulls pieces from the stream
// (decompressing as it goes) into a bounded queue while the writer takes them, so that a
// decompressor faster than the card costs no time. At most `depth` pieces are held at once;
// nothing is held whole, and the pieces the writer is done with are filled again rather than
// made anew (a fresh megabyte is a fresh mapping, zeroed page by page). A failure of the stream
// reaches the writer at the piece where it happened, and the thread ends with the object.
class KtReadAhead {
 public:
  KtReadAhead(std::unique_ptr<KtInputStream> stream, size_t pieceBytes, size_t depth);
  KtReadAhead(const KtReadAhead&) = delete;
  KtReadAhead& operator=(const KtReadAhead&) = delete;
  ~KtReadAhead();

  // The next piece of the data, in order: `pieceBytes` long but for the last, empty at the end.
  // Valid until the next call. Raises what the stream raised, where it raised it.
  const std::vector<uint8_t>& Next();

 private:
  void Fill();

  std::unique_ptr<KtInputStream> stream_;
  const size_t pieceBytes_;
  const size_t depth_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<uint8_t>> ready_;
  std::vector<std::vector<uint8_t>> spare_;  // pieces the writer is done with
  std::vector<uint8_t> current_;
  std::exception_ptr failure_;
  bool ended_ = false;
  bool stopping_ = false;
  std::thread reader_;  // last: started when everything above exists
};
