/*
 * Runs the stream on its own thread: Fill queues pieces in ready_, Next hands them over and
 * returns used buffers through spare_. mutex_ guards the queue, the spares and the end, failure
 * and stop marks, and changed_ wakes either side. The stream is read outside the lock, so Next can
 * take queued pieces during a slow read.
 */
#include "KtReadAhead.h"

#include <utility>

KtReadAhead::KtReadAhead(std::unique_ptr<KtInputStream> stream, size_t pieceBytes, size_t depth)
    : stream_(std::move(stream)),
      pieceBytes_(pieceBytes),
      depth_(depth == 0 ? 1 : depth),
      reader_([this] { Fill(); }) {}

KtReadAhead::~KtReadAhead() {
  {
    // Set under the lock, so Fill cannot test the flag, miss the change and then sleep through the
    // notification. The join still waits for a stream read in progress.
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  reader_.join();
}

void KtReadAhead::Fill() {
  try {
    for (;;) {
      std::vector<uint8_t> piece;
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!spare_.empty()) {
          piece = std::move(spare_.back());
          spare_.pop_back();
        }
      }
      piece.resize(pieceBytes_);
      size_t filled = 0;
      while (filled < pieceBytes_) {
        const size_t got = stream_->Read(piece.data() + filled, pieceBytes_ - filled);
        if (got == 0) {
          break;
        }
        filled += got;
      }
      piece.resize(filled);
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return stopping_ || ready_.size() < depth_; });
      if (stopping_) {
        return;
      }
      // A short piece marks the end. Data that fills its last piece exactly needs one more round,
      // which reads 0 bytes, queues nothing and sets ended_.
      const bool last = filled < pieceBytes_;
      if (filled != 0) {
        ready_.push_back(std::move(piece));
      }
      if (last) {
        ended_ = true;
        changed_.notify_all();
        return;
      }
      changed_.notify_all();
    }
  } catch (...) {
    const std::lock_guard<std::mutex> lock(mutex_);
    failure_ = std::current_exception();
    changed_.notify_all();
  }
}

const std::vector<uint8_t>& KtReadAhead::Next() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !ready_.empty() || ended_ || failure_ != nullptr; });
  // Queued pieces come before a failure, so the data read ahead of it is still delivered. The
  // failure is kept and raised again by each later call.
  if (!ready_.empty()) {
    if (current_.capacity() != 0) {
      spare_.push_back(std::move(current_));
    }
    current_ = std::move(ready_.front());
    ready_.pop_front();
    changed_.notify_all();
    return current_;
  }
  if (failure_ != nullptr) {
    std::rethrow_exception(failure_);
  }
  current_.clear();
  return current_;
}
