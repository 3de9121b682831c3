#include "KtCheckedCard.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

#include "KtCapacityProbe.h"
#include "KtDeviceTexts.h"
#include "KtInterruption.h"
#include "KtWriteBehind.h"

KtCheckedCard::KtCheckedCard(CKtBlockDevice& card, const Settings& settings)
    : CKtBlockDevice(card.GetReference()), card_(card), settings_(settings) {}

KtCheckedCard::~KtCheckedCard() = default;

uint32_t KtCheckedCard::GetBlockSize() { return card_.GetBlockSize(); }

uint32_t KtCheckedCard::GetBlockCount() { return card_.GetBlockCount(); }

void KtCheckedCard::Open() { card_.Open(); }

void KtCheckedCard::Close() { card_.Close(); }

bool KtCheckedCard::IsOpen() { return card_.IsOpen(); }

bool KtCheckedCard::IsRemovable() { return card_.IsRemovable(); }

bool KtCheckedCard::IsWriteProtected() { return card_.IsWriteProtected(); }

void KtCheckedCard::Inquiry(uint8_t* reply) { card_.Inquiry(reply); }

void KtCheckedCard::ReadCapacity(uint32_t& lastBlockAddress, uint32_t& blockLength) {
  card_.ReadCapacity(lastBlockAddress, blockLength);
}

void KtCheckedCard::UpdateDriveLayout(uint32_t firstBlock, uint32_t blockCount) {
  card_.UpdateDriveLayout(firstBlock, blockCount);
}

void KtCheckedCard::DismountVolume() { card_.DismountVolume(); }

void KtCheckedCard::BeginWriteBehind() { card_.BeginWriteBehind(); }

void KtCheckedCard::EndWriteBehind() { card_.EndWriteBehind(); }

void KtCheckedCard::FlushWrites() { card_.FlushWrites(); }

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
    card_.ReadBlocks(first, count, data);
    return;
  }
  for (uint32_t done = 0, blocks = 0; done < count; done += blocks) {
    CheckInterruption();
    blocks = std::min(piece, count - done);
    card_.ReadBlocks(first + done, blocks, data + done * blockSize);
  }
}

void KtCheckedCard::WriteBlocks(uint32_t first, uint32_t count, const CKtByteArray& data) {
  KtWriteBehind behind(*this);
  CKtBlockDevice::WriteBlocks(first, count, data);
  behind.Complete();
}

void KtCheckedCard::BeforeFirstWrite() {
  CheckInterruption();
  if (settings_.probeCapacity) {
    KtCapacityProbe probe(card_, KtCapacityProbe::NewRunId());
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
    card_.WriteBlocks(first, count, data);
    return;
  }
  for (uint32_t done = 0, blocks = 0; done < count; done += blocks) {
    CheckInterruption();
    blocks = std::min(piece, count - done);
    const uint8_t* bytes = data + done * blockSize;
    KeepAround(first + done, blocks);
    card_.WriteBlocks(first + done, blocks, bytes);
    log_.Add({first + done, blocks, KtWriteLog::Digest(bytes, blocks * blockSize)});
  }
}

void KtCheckedCard::KeepAround(uint32_t first, uint32_t count) {
  const uint64_t blockSize = GetBlockSize();
  const uint64_t end = static_cast<uint64_t>(first) + count;
  for (const KtWriteLog::Write& earlier : log_.Clear(first, count)) {
    std::vector<uint8_t> bytes(earlier.count * blockSize);
    bool asWritten = true;
    try {
      card_.ReadBlocks(earlier.first, earlier.count, bytes.data());
    } catch (const std::exception&) {
      asWritten = false;
    }
    if (!asWritten || KtWriteLog::Digest(bytes.data(), bytes.size()) != earlier.digest) {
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

std::optional<uint32_t> KtCheckedCard::ReadBack() {
  card_.FlushWrites();
  if (failure_) {
    return failure_;
  }
  const uint64_t blockSize = GetBlockSize();
  std::vector<uint8_t> buffer;
  for (const KtWriteLog::Write& write : log_.GetWrites()) {
    CheckInterruption();
    buffer.resize(write.count * blockSize);
    try {
      card_.ReadBlocks(write.first, write.count, buffer.data());
    } catch (const std::exception&) {
      return write.first;  // a block the card cannot give back is not on it
    }
    if (KtWriteLog::Digest(buffer.data(), buffer.size()) != write.digest) {
      return write.first;
    }
  }
  return std::nullopt;
}
