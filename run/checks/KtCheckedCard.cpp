#include "KtCheckedCard.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

#include "KtCapacityProbe.h"
#include "KtDeviceTexts.h"
#include "KtInterruption.h"

KtCheckedCard::KtCheckedCard(CKtBlockDevice& card)
    : KtCheckedCard(card, {.probeCapacity = !card.IsImageFile()}) {}

KtCheckedCard::KtCheckedCard(CKtBlockDevice& card, const Settings& settings)
    : KtForwardingBlockDevice(card), settings_(settings) {}

KtCheckedCard::~KtCheckedCard() = default;

void KtCheckedCard::CheckInterruption() const {
  if (kt::interruption::Requested()) {
    throw std::runtime_error(written_ ? kt::text::kInterruptedWhileWriting
                                      : kt::text::kInterruptedBeforeWriting);
  }
}

uint32_t KtCheckedCard::PieceBlocks() {
  const uint32_t blockSize = GetBlockSize();
  return blockSize == 0 ? 1 : std::max<uint32_t>(1, kWriteChunkBytes / blockSize);
}

void KtCheckedCard::ReadBlocks(uint32_t first, uint32_t count, uint8_t* data) {
  CheckInterruption();
  const uint32_t piece = PieceBlocks();
  const uint64_t blockSize = GetBlockSize();
  if (count <= piece) {
    Behind().ReadBlocks(first, count, data);
    return;
  }
  for (uint32_t done = 0, blocks = 0; done < count; done += blocks) {
    CheckInterruption();
    blocks = std::min(piece, count - done);
    Behind().ReadBlocks(first + done, blocks, data + done * blockSize);
  }
}

void KtCheckedCard::BeforeFirstWrite() {
  CheckInterruption();
  if (settings_.probeCapacity) {
    KtCapacityProbe probe(Behind(), KtCapacityProbe::NewRunId());
    if (!probe.CardHoldsItsBlocks()) {
      throw std::runtime_error(kt::text::kCounterfeitCapacity);
    }
  }
  written_ = true;
}

void KtCheckedCard::WriteBlocks(uint32_t first, uint32_t count, const uint8_t* data) {
  if (!written_) {
    BeforeFirstWrite();
  }
  const uint32_t piece = PieceBlocks();
  const uint64_t blockSize = GetBlockSize();
  if (count == 0) {
    Behind().WriteBlocks(first, count, data);
    return;
  }
  for (uint32_t done = 0, blocks = 0; done < count; done += blocks) {
    CheckInterruption();
    blocks = std::min(piece, count - done);
    const uint8_t* bytes = data + done * blockSize;
    KeepAround(first + done, blocks);
    Behind().WriteBlocks(first + done, blocks, bytes);
    bytesWritten_ += blocks * blockSize;
    log_.Add({first + done, blocks, KtWriteLog::Digest(bytes, blocks * blockSize)});
  }
}

void KtCheckedCard::KeepAround(uint32_t first, uint32_t count) {
  const uint64_t blockSize = GetBlockSize();
  const uint64_t end = static_cast<uint64_t>(first) + count;
  for (const KtWriteLog::Write& earlier : log_.Clear(first, count)) {
    std::vector<uint8_t> bytes(earlier.count * blockSize);
    // A read that fails ends the run with its own failure: the card did not answer, which says
    // nothing of what it holds.
    Behind().ReadBlocks(earlier.first, earlier.count, bytes.data());
    bytesReadBack_ += bytes.size();
    if (KtWriteLog::Digest(bytes.data(), bytes.size()) != earlier.digest) {
      if (!failure_) {
        failure_ = earlier.first;
      }
      continue;
    }
    if (earlier.first < first) {
      const uint32_t kept = first - earlier.first;
      log_.Add({earlier.first, kept, KtWriteLog::Digest(bytes.data(), kept * blockSize)});
    }
    const uint64_t earlierEnd = static_cast<uint64_t>(earlier.first) + earlier.count;
    if (earlierEnd > end) {
      const auto kept = static_cast<uint32_t>(earlierEnd - end);
      log_.Add(
          {static_cast<uint32_t>(end), kept,
           KtWriteLog::Digest(bytes.data() + (end - earlier.first) * blockSize, kept * blockSize)});
    }
  }
}

std::optional<uint32_t> KtCheckedCard::ReadBack(const Progress& progress) {
  Behind().FlushWrites();
  if (failure_) {
    return failure_;
  }
  const uint64_t blockSize = GetBlockSize();
  uint64_t total = 0;
  for (const KtWriteLog::Write& write : log_.GetWrites()) {
    total += write.count * blockSize;
  }
  uint64_t done = 0;
  std::vector<uint8_t> buffer;
  for (const KtWriteLog::Write& write : log_.GetWrites()) {
    CheckInterruption();
    buffer.resize(write.count * blockSize);
    Behind().ReadBlocks(write.first, write.count, buffer.data());  // a failure ends the run
    bytesReadBack_ += buffer.size();
    if (KtWriteLog::Digest(buffer.data(), buffer.size()) != write.digest) {
      return write.first;
    }
    done += buffer.size();
    if (progress) {
      progress(done, total);
    }
  }
  return std::nullopt;
}
