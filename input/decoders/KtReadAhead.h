#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "KtDigest.h"
#include "KtInputStream.h"

// Reads an input's data once, ahead of those who write it: a thread pulls pieces from the
// stream (decompressing as it goes) into a bounded queue, and each of a fixed number of readers
// (one per card) takes every piece in order, at its own pace, so that a decompressor faster
// than the cards costs no time and several cards cost one reading of the file.
//
// - At most `depth` pieces past the slowest reader are held: the slowest reader sets the pace;
//   a reader that leaves (its object destroyed: a card that failed or needs no more) holds
//   no one back, and when every reader has left the reading stops.
// - The stream is opened (by the opener, on the thread) when a reader first asks for data, so
//   that a run where no card gets that far opens nothing. A failure of the opener or of the
//   stream reaches each reader at the piece where it happened.
// - Nothing is held whole; pieces every reader is done with are filled again rather than made
//   anew (a fresh megabyte is a fresh mapping, zeroed page by page).
// - The SHA-256 of the data is taken on the way when asked for, for a record of what went onto
//   the cards; a run that keeps no record does not pay for it.
class KtReadAhead : public std::enable_shared_from_this<KtReadAhead> {
 public:
  using Opener = std::function<std::unique_ptr<KtInputStream>()>;
  // Whether the data's SHA-256 is taken as it passes.
  enum class Digest { kNone, kSha256 };

  class Reader {
   public:
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    ~Reader();

    // Opens the data, if no reader has yet, and raises what opening it raised.
    void Open();
    // The next piece of the data, in order: `pieceBytes` long but for the last, empty at the
    // end. Valid until the next call. Raises what the stream raised, where it raised it.
    const std::vector<uint8_t>& Next();

   private:
    friend class KtReadAhead;
    Reader(std::shared_ptr<KtReadAhead> owner, size_t index);

    std::shared_ptr<KtReadAhead> owner_;
    size_t index_;
    std::shared_ptr<std::vector<uint8_t>> current_;
    std::vector<uint8_t> empty_;
  };

  // Made through Make, so that readers can keep it alive.
  static std::shared_ptr<KtReadAhead> Make(Opener open, size_t pieceBytes, size_t depth,
                                           size_t readers, Digest digest);
  KtReadAhead(const KtReadAhead&) = delete;
  KtReadAhead& operator=(const KtReadAhead&) = delete;
  ~KtReadAhead();

  // One of the readers, each once; null when all have been taken. Take them all before any
  // reads: the reading waits only for readers taken.
  std::unique_ptr<Reader> TakeReader();

  // The SHA-256 of the data in lower-case hexadecimal, once it has been read to its end; none
  // before, and none ever unless it was asked for (Digest::kSha256).
  std::optional<std::string> Sha256() const;

 private:
  using Piece = std::shared_ptr<std::vector<uint8_t>>;
  struct ReaderState {
    uint64_t position = 0;  // the index of the next piece it takes
    bool active = false;    // taken, and not yet left
  };

  KtReadAhead(Opener open, size_t pieceBytes, size_t depth, size_t readers, Digest digest);

  void Start(std::unique_lock<std::mutex>& lock);
  void Fill();
  bool Open();
  // The position of the slowest reader still there; none when every reader has left.
  std::optional<uint64_t> Slowest() const;
  // Drops the pieces every reader has passed, keeping their buffers for the next ones.
  void Trim();
  void Leave(size_t index);
  const std::vector<uint8_t>* TakeNext(size_t index, Piece& current);
  void WaitOpened(size_t index);

  Opener open_;
  std::unique_ptr<KtInputStream> stream_;
  const size_t pieceBytes_;
  const size_t depth_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<ReaderState> readers_;
  size_t readersTaken_ = 0;
  std::deque<Piece> pieces_;  // the pieces from index `firstPiece_` on
  uint64_t firstPiece_ = 0;
  uint64_t produced_ = 0;  // pieces made so far
  std::vector<Piece> spare_;
  std::exception_ptr failure_;  // reaches a reader at piece `produced_`
  bool opened_ = false;         // the opener has run, whatever it gave
  bool ended_ = false;
  bool stopping_ = false;
  std::optional<KtDigest> digest_;  // when asked for
  std::optional<std::string> sha256_;
  std::thread reader_;  // started by the first reader that asks for data
};
