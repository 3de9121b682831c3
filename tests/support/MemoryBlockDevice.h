#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CKtBlockDevice.h"

// A card kept in memory, for tests of everything that writes to a card.
//
// Storage is sparse: the card is held in 1 MiB pieces that come into being on the first write
// of a non-zero byte into them; blocks never written read as zeros. A card of a few GiB costs
// only the non-zero data written to it.
//
// Behaves like a real device where it matters to the callers:
// - a raw request reaching past the last block moves nothing and raises kt_error -36 (read)
//   or -37 (write);
// - a transfer on a closed device raises kt_error -24; the device starts open;
// - injected faults raise the same kt_error as a real failing read (-36) or write (-37), and
//   the failing request moves nothing.
//
// The other operations of a block device are kept as a real device would see them: layout
// updates and dismounts are recorded (with the number of raw writes made before each, so a
// test sees where in the run they came), write-behind scopes nest and each outermost end and
// each FlushWrites counts as a flush; an end without a begin is a fault of the caller and
// raises std::logic_error. Writes reach the card at once either way.
//
// Raw-form calls are counted (calls and blocks moved); a failing call counts as a call but
// moves no block. Call numbers given to the fault setters are 1-based and count every raw
// call of that kind since construction (or since ResetCounters), so FailWriteCall(1) fails
// the very next write of a fresh device.
class MemoryBlockDevice : public CKtBlockDevice {
 public:
  using CKtBlockDevice::ReadBlock;
  using CKtBlockDevice::ReadBlocks;
  using CKtBlockDevice::WriteBlock;
  using CKtBlockDevice::WriteBlocks;

  struct Counters {
    uint64_t readCalls = 0;
    uint64_t writeCalls = 0;
    uint64_t blocksRead = 0;
    uint64_t blocksWritten = 0;
    uint64_t flushes = 0;
    uint64_t dismounts = 0;
  };

  // One UpdateDriveLayout as it reached the device.
  struct LayoutUpdate {
    uint32_t first;
    uint32_t count;
    size_t writesBefore;  // raw write requests made before it (the write log's length then)
  };

  // One raw write request as it reached the device (failed ones included).
  struct WriteRequest {
    uint32_t first;
    uint32_t count;
  };

  static constexpr uint64_t kPieceBytes = 0x100000;

  MemoryBlockDevice(uint32_t blockSize, uint32_t blockCount);
  ~MemoryBlockDevice() override;

  uint32_t GetBlockSize() override { return blockSize_; }
  uint32_t GetBlockCount() override { return blockCount_; }
  void Open() override { open_ = true; }
  void Close() override { open_ = false; }
  bool IsOpen() override { return open_; }
  void ReadBlocks(uint32_t first, uint32_t count, uint8_t* data) override;
  void WriteBlocks(uint32_t first, uint32_t count, const uint8_t* data) override;
  void UpdateDriveLayout(uint32_t firstBlock, uint32_t blockCount) override;
  void DismountVolume() override;
  void BeginWriteBehind() override;
  void EndWriteBehind() override;
  void FlushWrites() override;

  // --- counting ---
  const Counters& GetCounters() const { return counters_; }
  // Every raw write request in order (first block, count).
  const std::vector<WriteRequest>& GetWriteLog() const { return writeLog_; }
  const std::vector<LayoutUpdate>& GetLayoutUpdates() const { return layoutUpdates_; }
  // Write-behind scopes begun and not yet ended.
  int GetWriteBehindDepth() const { return writeBehindDepth_; }
  // Zeroes the counters, the write and layout logs and the call numbering of the fault setters.
  void ResetCounters();

  // --- faults (each stays armed until ClearFaults) ---
  void FailWriteCall(uint64_t callNumber);  // the Nth raw write fails
  void FailReadCall(uint64_t callNumber);   // the Nth raw read fails
  void FailWriteAtBlock(uint32_t block);    // any write touching the block fails
  void FailReadAtBlock(uint32_t block);     // any read touching the block fails
  // The Nth raw read returns the data with one byte inverted (byte `offset` of the request);
  // the card itself keeps the right data.
  void CorruptReadCall(uint64_t callNumber, uint64_t offset = 0);
  // Every read covering the block returns its byte `offset` inverted; the card keeps it.
  void CorruptBlockOnRead(uint32_t block, uint32_t offset = 0);
  void ClearFaults();

  // --- contents, bypassing counters and faults ---
  uint64_t GetSizeInBytes() const { return static_cast<uint64_t>(blockSize_) * blockCount_; }
  // Bytes of the card from a byte offset; the range must lie on the card.
  std::vector<uint8_t> GetBytes(uint64_t offset, uint64_t length) const;
  std::vector<uint8_t> GetBlocks(uint32_t first, uint32_t count) const;
  // Puts bytes on the card (to prepare an existing card's contents).
  void SetBytes(uint64_t offset, const std::vector<uint8_t>& bytes);
  // True when any byte of the block is not zero.
  bool IsBlockNonZero(uint32_t block) const;

  // Writes the whole card to an image file of exactly GetSizeInBytes() bytes, sparse: only
  // pieces holding non-zero bytes are written. Raises std::runtime_error on failure.
  void SaveImage(const std::string& path) const;
  // Replaces the card's contents with an image file no larger than the card (the rest reads
  // as zeros). Raises std::runtime_error on failure.
  void LoadImage(const std::string& path);

 private:
  void Check(bool isWrite, uint32_t first, uint32_t count, uint64_t callNumber) const;
  void CopyOut(uint64_t offset, uint8_t* dest, uint64_t length) const;
  void CopyIn(uint64_t offset, const uint8_t* src, uint64_t length);
  static bool Touches(uint32_t first, uint32_t count, uint32_t block);

  uint32_t blockSize_;
  uint32_t blockCount_;
  bool open_ = true;
  std::map<uint64_t, std::unique_ptr<uint8_t[]>> pieces_;
  Counters counters_;
  std::vector<WriteRequest> writeLog_;
  std::vector<LayoutUpdate> layoutUpdates_;
  int writeBehindDepth_ = 0;

  std::vector<uint64_t> failWriteCalls_;
  std::vector<uint64_t> failReadCalls_;
  std::vector<uint32_t> failWriteBlocks_;
  std::vector<uint32_t> failReadBlocks_;
  std::map<uint64_t, uint64_t> corruptReadCalls_;  // call number -> byte offset
  std::map<uint32_t, uint32_t> corruptBlocks_;     // block -> byte offset in the block
};
