#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CKtCardPrep.h"
#include "CKtExtraComponent.h"
#include "CKtFwComponent.h"
#include "MemoryBlockDevice.h"
#include "RecordingListener.h"
#include "TempDir.h"

// An in-memory card with the files of a run: the engine is made, configured and run the way
// the front end does it, and the card, the listener and the lines of the run are there to
// look at.
class CardPrepHarness {
 public:
  explicit CardPrepHarness(uint32_t blockCount, uint32_t blockSize = 512);

  // A firmware file of `size` bytes in a pattern that differs from block to block, under the
  // given name in the harness's directory (or none at all with an empty name).
  void UseFirmware(const std::string& name, uint32_t size);
  void UseFirmwareBytes(const std::string& name, const std::vector<uint8_t>& bytes);
  // An extra image of `size` bytes (a pattern of its own), or none with an empty name.
  void UseExtra(const std::string& name, uint32_t size);
  // A block map of that text for the extra image, which the engine is given as -bmap gives it
  // (none with an empty name). Returns the map's path.
  std::string UseBlockMap(const std::string& name, const std::string& text);

  // Runs the engine; its exception passes through. The lines and warnings it hands to the
  // card's output sink go to `output`.
  void Run(const CKtCardPrep::Settings& settings);
  // Runs and returns the text of the exception, or "" when the run succeeded.
  std::string RunExpectingFailure(const CKtCardPrep::Settings& settings);
  // A fresh engine configured for the settings, not run.
  std::unique_ptr<CKtCardPrep> MakeEngine(const CKtCardPrep::Settings& settings);

  // The firmware's bytes as the file holds them.
  const std::vector<uint8_t>& FirmwareBytes() const { return firmwareBytes_; }
  const std::vector<uint8_t>& ExtraBytes() const { return extraBytes_; }
  // Raw write requests the card received since the last run began.
  uint64_t WritesOfLastRun() const { return card.GetCounters().writeCalls; }
  // One block of the card.
  std::vector<uint8_t> Block(uint32_t block) const { return card.GetBlocks(block, 1); }
  // Fills blocks with 0xA5 bytes, to show what a run writes over and what it leaves alone.
  void Scribble(uint32_t first, uint32_t count);

  MemoryBlockDevice card;
  RecordingListener listener;
  std::string output;

 private:
  TempDir dir_;
  std::string firmwarePath_;
  std::string extraPath_;
  std::string mapPath_;
  std::vector<uint8_t> firmwareBytes_;
  std::vector<uint8_t> extraBytes_;
  std::unique_ptr<CKtFwComponent> firmware_;
  std::unique_ptr<CKtExtraComponent> extra_;
};

// Bytes that differ from block to block and never form the EBOOT marker word.
std::vector<uint8_t> Pattern(uint32_t size, uint8_t seed);

// The 16 bytes of MBR entry `index` of a sector image.
struct EntryFields {
  uint8_t status;
  uint8_t type;
  uint32_t start;
  uint32_t count;
};
EntryFields EntryOf(const std::vector<uint8_t>& sector, uint32_t index);
uint32_t Le32(const std::vector<uint8_t>& bytes, uint32_t at);
