/*
 * Writes the chosen input files to a temporary directory, builds an engine from them, runs it
 * against the in-memory card and keeps what the run reported. The Use functions store paths and
 * bytes, which MakeEngine turns into fresh components, so the choices must come before the run and
 * stay in force for later ones. Free functions supply test bytes and decode MBR entries.
 */
#include "CardPrepHarness.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "RecordingSink.h"

// With seed 1, byte 0 is 1 and byte 512 is (6656 + 29 + 1) % 233 = 162; the sequence of 512-byte
// blocks repeats after 233 blocks.
std::vector<uint8_t> Pattern(uint32_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (uint32_t i = 0; i < size; ++i) {
    // Bytes of 0xE9 never appear, so neither does the marker word E9 19 72 B1.
    const auto value = static_cast<uint8_t>((i * 13 + (i >> 9) * 29 + seed) % 233);
    bytes[i] = value;
  }
  return bytes;
}

CardPrepHarness::CardPrepHarness(uint32_t blockCount, uint32_t blockSize)
    : card(blockSize, blockCount) {
  UseFirmware("", 0);
  UseExtra("", 0);
}

void CardPrepHarness::UseFirmware(const std::string& name, uint32_t size) {
  UseFirmwareBytes(name, name.empty() ? std::vector<uint8_t>{} : Pattern(size, 1));
}

void CardPrepHarness::UseFirmwareBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
  firmwareBytes_ = bytes;
  firmwarePath_ = name.empty() ? "" : dir_.WriteFile(name, bytes);
}

void CardPrepHarness::UseExtra(const std::string& name, uint32_t size) {
  // Seed 7 against the firmware's 1 keeps the two images distinguishable on the card.
  extraBytes_ = name.empty() ? std::vector<uint8_t>{} : Pattern(size, 7);
  extraPath_ = name.empty() ? "" : dir_.WriteFile(name, extraBytes_);
}

std::string CardPrepHarness::UseBlockMap(const std::string& name, const std::string& text) {
  mapPath_ =
      name.empty() ? "" : dir_.WriteFile(name, std::vector<uint8_t>(text.begin(), text.end()));
  return mapPath_;
}

std::unique_ptr<CKtCardPrep> CardPrepHarness::MakeEngine(const CKtCardPrep::Settings& settings) {
  // Held as members so that they outlive this call and still exist when the returned engine runs;
  // the next call replaces them.
  firmware_ = std::make_unique<CKtFwComponent>(firmwarePath_, "CKtFwComponent");
  if (!firmwarePath_.empty() && firmware_->GetErrorCode() != 0) {
    throw std::runtime_error("test firmware did not load");
  }
  extra_ = std::make_unique<CKtExtraComponent>(extraPath_, "CKtFwComponent");
  if (!mapPath_.empty()) {
    extra_->ChooseBlockMap({false, mapPath_});
  }
  auto engine = std::make_unique<CKtCardPrep>();
  engine->Configure(settings, card, *firmware_, *extra_, &listener);
  return engine;
}

void CardPrepHarness::Run(const CKtCardPrep::Settings& settings) {
  std::unique_ptr<CKtCardPrep> engine = MakeEngine(settings);
  // Cleared after MakeEngine, so only what happens from here on is counted.
  listener.events.clear();
  card.ResetCounters();
  RecordingSink told;
  card.SetOutput(told);
  try {
    engine->Run();
  } catch (...) {
    // A failed run keeps its lines too, and the card must let go of the local sink before it is
    // destroyed.
    output = told.text;
    card.SetOutput(KtOutputSink::Dropping());
    throw;
  }
  output = told.text;
  card.SetOutput(KtOutputSink::Dropping());
}

std::string CardPrepHarness::RunExpectingFailure(const CKtCardPrep::Settings& settings) {
  try {
    Run(settings);
  } catch (const CKtCardPrep::no_firmware_room_error& error) {
    EXPECT_STREQ(error.Text(), error.what())
        << "a handler that knows only std::exception reads the same text";
    return error.Text();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "";
}

void CardPrepHarness::Scribble(uint32_t first, uint32_t count) {
  // Widened before multiplying, so byte positions from 4 GiB up do not wrap.
  card.SetBytes(static_cast<uint64_t>(first) * card.GetBlockSize(),
                std::vector<uint8_t>(static_cast<size_t>(count) * card.GetBlockSize(), 0xA5));
}

EntryFields EntryOf(const std::vector<uint8_t>& sector, uint32_t index) {
  // Entry 1 begins at 446 + 16 = 462, with its start at 470 and its count at 474.
  const uint32_t at = 0x1BE + 16 * index;
  return {sector.at(at), sector.at(at + 4), Le32(sector, at + 8), Le32(sector, at + 12)};
}

uint32_t Le32(const std::vector<uint8_t>& bytes, uint32_t at) {
  return static_cast<uint32_t>(bytes.at(at)) | static_cast<uint32_t>(bytes.at(at + 1)) << 8 |
         static_cast<uint32_t>(bytes.at(at + 2)) << 16 |
         static_cast<uint32_t>(bytes.at(at + 3)) << 24;
}
