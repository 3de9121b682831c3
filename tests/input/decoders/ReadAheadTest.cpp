// The data of an input read once for several cards: every reader gets every piece in order at
// its own pace, the reading stays within `depth` pieces of the slowest reader still there, a
// reader that leaves holds no one back, and a failure reaches each reader where it happened.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "KtDigest.h"
#include "KtInputError.h"
#include "KtReadAhead.h"

namespace {

constexpr size_t kPiece = 1000;

// `bytes` bytes of a pattern, counting what was asked of it; fails after `failAt` bytes.
class CountingStream : public KtInputStream {
 public:
  CountingStream(size_t bytes, std::atomic<size_t>& given, size_t failAt = SIZE_MAX)
      : bytes_(bytes), given_(given), failAt_(failAt) {}

  size_t Read(uint8_t* data, size_t size) override {
    if (position_ >= failAt_) {
      throw KtInputError("image.gz", "corrupt data");
    }
    const size_t take = std::min({size, bytes_ - position_, failAt_ - position_});
    for (size_t i = 0; i < take; ++i) {
      data[i] = static_cast<uint8_t>((position_ + i) * 7);
    }
    position_ += take;
    given_ += take;
    return take;
  }

 private:
  size_t bytes_;
  size_t position_ = 0;
  std::atomic<size_t>& given_;
  size_t failAt_;
};

std::vector<uint8_t> Expected(size_t bytes) {
  std::vector<uint8_t> data(bytes);
  for (size_t i = 0; i < bytes; ++i) {
    data[i] = static_cast<uint8_t>(i * 7);
  }
  return data;
}

std::vector<uint8_t> ReadAll(KtReadAhead::Reader& reader) {
  std::vector<uint8_t> all;
  for (;;) {
    const std::vector<uint8_t>& piece = reader.Next();
    if (piece.empty()) {
      return all;
    }
    all.insert(all.end(), piece.begin(), piece.end());
  }
}

// Waits (briefly) until `done` holds; false when it never does.
template <typename Condition>
bool Eventually(Condition done) {
  for (int i = 0; i < 2000 && !done(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

// The SHA-256 is taken only when asked for (a run that keeps a record), of all of the data.
TEST(ReadAhead, EveryReaderGetsAllOfTheDataReadOnce) {
  const struct {
    size_t bytes;
    KtReadAhead::Digest digest;
  } cases[] = {{0, KtReadAhead::Digest::kSha256},
               {999, KtReadAhead::Digest::kSha256},
               {1000, KtReadAhead::Digest::kNone},
               {7 * 1000 + 13, KtReadAhead::Digest::kSha256},
               {7 * 1000 + 13, KtReadAhead::Digest::kNone}};
  for (const auto& [bytes, digestKind] : cases) {
    SCOPED_TRACE(bytes);
    std::atomic<size_t> given{0};
    const auto data = KtReadAhead::Make(
        [&, bytes = bytes] { return std::make_unique<CountingStream>(bytes, given); }, kPiece, 2, 3,
        digestKind);
    std::vector<std::unique_ptr<KtReadAhead::Reader>> readers;
    for (int i = 0; i < 3; ++i) {
      readers.push_back(data->TakeReader());
    }
    EXPECT_EQ(nullptr, data->TakeReader());
    std::vector<std::vector<uint8_t>> got(3);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < 3; ++i) {
      threads.emplace_back([&, i] { got[i] = ReadAll(*readers[i]); });
    }
    for (std::thread& thread : threads) {
      thread.join();
    }
    for (const std::vector<uint8_t>& all : got) {
      EXPECT_EQ(Expected(bytes), all);
    }
    EXPECT_EQ(bytes, given.load());  // read once, not once per reader
    if (digestKind == KtReadAhead::Digest::kNone) {
      EXPECT_FALSE(data->Sha256().has_value());
      continue;
    }
    KtDigest digest(KtDigest::Kind::kSha256);
    const std::vector<uint8_t> expected = Expected(bytes);
    digest.Update(expected.data(), expected.size());
    EXPECT_EQ(digest.HexFinal(), data->Sha256());
  }
}

// The slowest reader sets the pace: the reading waits `depth` pieces ahead of it; once it
// leaves, the others read on to the end.
TEST(ReadAhead, TheSlowestReaderSetsThePaceUntilItLeaves) {
  std::atomic<size_t> given{0};
  const auto data =
      KtReadAhead::Make([&] { return std::make_unique<CountingStream>(100 * kPiece, given); },
                        kPiece, 3, 2, KtReadAhead::Digest::kSha256);
  auto fast = data->TakeReader();
  auto slow = data->TakeReader();
  EXPECT_EQ(0u, given.load());  // nothing is opened before a reader asks
  ASSERT_EQ(kPiece, slow->Next().size());
  std::thread reader([&] { ReadAll(*fast); });
  // The fast reader waits for the slow one: at most `depth` pieces past its position, plus the
  // one being filled.
  ASSERT_TRUE(Eventually([&] { return given.load() >= 4 * kPiece; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_LE(given.load(), 5 * kPiece);
  slow.reset();  // a card that failed
  reader.join();
  EXPECT_EQ(100 * kPiece, given.load());
  EXPECT_TRUE(data->Sha256().has_value());
}

TEST(ReadAhead, AFailureReachesEachReaderWhereItHappened) {
  std::atomic<size_t> given{0};
  const auto again = KtReadAhead::Make(
      [&] { return std::make_unique<CountingStream>(10 * kPiece, given, 2 * kPiece + 5); }, kPiece,
      4, 2, KtReadAhead::Digest::kSha256);
  auto first = again->TakeReader();
  auto second = again->TakeReader();
  for (KtReadAhead::Reader* reader : {first.get(), second.get()}) {
    EXPECT_EQ(kPiece, reader->Next().size());
    EXPECT_EQ(kPiece, reader->Next().size());
    EXPECT_THROW(reader->Next(), KtInputError);
  }
  EXPECT_FALSE(again->Sha256().has_value());
}

TEST(ReadAhead, AnOpenerThatFailsFailsEveryReader) {
  const auto data = KtReadAhead::Make(
      []() -> std::unique_ptr<KtInputStream> { throw std::runtime_error("gone"); }, kPiece, 4, 2,
      KtReadAhead::Digest::kNone);
  auto first = data->TakeReader();
  auto second = data->TakeReader();
  EXPECT_THROW(first->Open(), std::runtime_error);
  EXPECT_THROW(second->Next(), std::runtime_error);
}

}  // namespace
