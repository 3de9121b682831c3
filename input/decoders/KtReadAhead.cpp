/*
 * Runs one thread that cuts a stream into pieces and queues them for several readers, who share
 * each piece rather than copy it. The first Open or Next of a reader starts the thread; Fill then
 * appends pieces, TakeNext moves one reader along, and Trim drops what the slowest has passed.
 * mutex_ guards the queue, the positions and the flags, and changed_ wakes both sides. Reading and
 * hashing a piece happen outside the lock, so readers can take queued pieces meanwhile.
 */
#include "KtReadAhead.h"

#include <algorithm>
#include <utility>

std::shared_ptr<KtReadAhead> KtReadAhead::Make(Opener open, size_t pieceBytes, size_t depth,
                                               size_t readers, Digest digest) {
  return std::shared_ptr<KtReadAhead>(
      new KtReadAhead(std::move(open), pieceBytes, depth, readers, digest));
}

// A depth of 0 becomes 1, since the wait in Fill could otherwise never find room for a piece.
KtReadAhead::KtReadAhead(Opener open, size_t pieceBytes, size_t depth, size_t readers,
                         Digest digest)
    : open_(std::move(open)),
      pieceBytes_(pieceBytes),
      depth_(depth == 0 ? 1 : depth),
      readers_(readers) {
  if (digest == Digest::kSha256) {
    digest_.emplace(KtDigest::Kind::kSha256);
  }
}

KtReadAhead::~KtReadAhead() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  // Fill uses the members, so they must outlive it; a read already under way is waited for, not
  // cut short.
  if (reader_.joinable()) {
    reader_.join();
  }
}

std::unique_ptr<KtReadAhead::Reader> KtReadAhead::TakeReader() {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (readersTaken_ == readers_.size()) {
    return nullptr;
  }
  readers_[readersTaken_].active = true;
  return std::unique_ptr<Reader>(new Reader(shared_from_this(), readersTaken_++));
}

std::optional<std::string> KtReadAhead::Sha256() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return sha256_;
}

// The caller holds mutex_, so two readers cannot both start the thread. It stays joinable after
// Fill returns, so the data is never read twice.
void KtReadAhead::Start(std::unique_lock<std::mutex>& /*lock*/) {
  if (!reader_.joinable() && !stopping_) {
    reader_ = std::thread([this] { Fill(); });
  }
}

std::optional<uint64_t> KtReadAhead::Slowest() const {
  std::optional<uint64_t> slowest;
  for (const ReaderState& state : readers_) {
    if (state.active && (!slowest || state.position < *slowest)) {
      slowest = state.position;
    }
  }
  return slowest;
}

// Call with mutex_ held. With firstPiece_ at 3 and active readers at 5 and 7, pieces 3 and 4 go;
// with no active reader, all go.
void KtReadAhead::Trim() {
  const uint64_t keepFrom = Slowest().value_or(produced_);
  while (!pieces_.empty() && firstPiece_ < keepFrom) {
    // A buffer that a reader still holds must not be refilled under it.
    if (pieces_.front().use_count() == 1) {
      spare_.push_back(std::move(pieces_.front()));
    }
    pieces_.pop_front();
    ++firstPiece_;
  }
}

bool KtReadAhead::Open() {
  try {
    stream_ = open_();
  } catch (...) {
    const std::lock_guard<std::mutex> lock(mutex_);
    failure_ = std::current_exception();
    opened_ = true;
    changed_.notify_all();
    return false;
  }
  const std::lock_guard<std::mutex> lock(mutex_);
  opened_ = true;
  changed_.notify_all();
  return true;
}

void KtReadAhead::Fill() {
  if (!Open()) {
    return;
  }
  try {
    for (;;) {
      Piece piece;
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!spare_.empty()) {
          piece = std::move(spare_.back());
          spare_.pop_back();
        }
      }
      if (piece == nullptr) {
        piece = std::make_shared<std::vector<uint8_t>>();
      }
      piece->resize(pieceBytes_);
      size_t filled = 0;
      while (filled < pieceBytes_) {
        const size_t got = stream_->Read(piece->data() + filled, pieceBytes_ - filled);
        if (got == 0) {
          break;
        }
        filled += got;
      }
      piece->resize(filled);
      if (digest_) {
        digest_->Update(piece->data(), filled);
      }
      std::unique_lock<std::mutex> lock(mutex_);
      // With depth_ 4 and the slowest reader at 10, pieces 10 to 13 fill the queue: 14 - 10 is not
      // below 4, so this piece waits until piece 10 is taken.
      changed_.wait(lock, [this] {
        const std::optional<uint64_t> slowest = Slowest();
        return stopping_ || !slowest || produced_ - *slowest < depth_;
      });
      if (stopping_ || !Slowest()) {
        return;  // ended, or every reader has left
      }
      // Data that ends exactly on a piece boundary gives one more, empty round, which queues
      // nothing and only marks the end.
      const bool last = filled < pieceBytes_;
      if (filled != 0) {
        pieces_.push_back(std::move(piece));
        ++produced_;
      }
      if (last) {
        // Set under the same lock as sha256_, so a reader that sees the end finds the digest
        // there.
        ended_ = true;
        if (digest_) {
          sha256_ = digest_->HexFinal();
        }
      }
      changed_.notify_all();
      if (last) {
        return;
      }
    }
  } catch (...) {
    const std::lock_guard<std::mutex> lock(mutex_);
    failure_ = std::current_exception();
    changed_.notify_all();
  }
}

void KtReadAhead::WaitOpened(size_t /*index*/) {
  std::unique_lock<std::mutex> lock(mutex_);
  Start(lock);
  changed_.wait(lock, [this] { return opened_ || stopping_; });
  if (stream_ == nullptr && failure_ != nullptr) {
    std::rethrow_exception(failure_);
  }
}

const std::vector<uint8_t>* KtReadAhead::TakeNext(size_t index, Piece& current) {
  std::unique_lock<std::mutex> lock(mutex_);
  Start(lock);
  current.reset();  // the piece taken before is done with
  ReaderState& state = readers_[index];
  changed_.wait(lock, [&] {
    return state.position < produced_ || ended_ || failure_ != nullptr || stopping_;
  });
  // Queued pieces come before a failure, so a stream that breaks in piece 3 still gives pieces 0
  // to 2.
  if (state.position < produced_) {
    current = pieces_[static_cast<size_t>(state.position - firstPiece_)];
    ++state.position;
    Trim();
    changed_.notify_all();
    return current.get();
  }
  if (failure_ != nullptr) {
    std::rethrow_exception(failure_);
  }
  return nullptr;  // the end
}

void KtReadAhead::Leave(size_t index) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    readers_[index].active = false;
    Trim();
  }
  changed_.notify_all();
}

KtReadAhead::Reader::Reader(std::shared_ptr<KtReadAhead> owner, size_t index)
    : owner_(std::move(owner)), index_(index) {}

KtReadAhead::Reader::~Reader() {
  current_.reset();
  owner_->Leave(index_);
}

void KtReadAhead::Reader::Open() { owner_->WaitOpened(index_); }

const std::vector<uint8_t>& KtReadAhead::Reader::Next() {
  const std::vector<uint8_t>* piece = owner_->TakeNext(index_, current_);
  return piece != nullptr ? *piece : empty_;
}
