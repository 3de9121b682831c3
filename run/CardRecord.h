#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "CardPlan.h"
#include "CardValuesRecord.h"
#include "RegionCheck.h"

// What a record says of an input file: its path, its size uncompressed and the SHA-256 of its
// uncompressed data (none until it has been read in full).
struct InputRecord {
  std::string path;
  uint64_t bytes = 0;
  std::optional<std::string> sha256;
  bool operator==(const InputRecord&) const = default;
};

// A file put into the card's first FAT partition, as the record says it: its path there, the
// file it came from, its size and the SHA-256 of its bytes.
struct PutFileRecord {
  std::string path;
  std::string source;
  uint64_t bytes = 0;
  std::string sha256;
  bool operator==(const PutFileRecord&) const = default;
};

// What one card's run leaves for the record (-log): who the card is, what was planned and how
// the run ended; for -verify, what the card was compared with and the regions compared.
struct CardRecord {
  std::string device;  // the name as given
  std::optional<std::string> vendor;
  std::optional<std::string> product;
  std::optional<std::string> serial;
  uint64_t bytes = 0;  // the card's size; 0 when it could not be opened
  std::optional<CardPlan> plan;
  bool done = false;
  std::optional<std::string> message;  // the line the run failed with
  double seconds = 0;
  uint64_t bytesWritten = 0;
  uint64_t bytesReadBack = 0;
  // The inputs as the run read them (none for an input not named).
  std::optional<InputRecord> firmware;
  std::optional<InputRecord> extraImage;
  // -verify: a check, not a run; the regions compared, once the comparing has ended (done: the
  // card matches).
  bool verify = false;
  std::optional<std::vector<RegionCheck>> checks;
  // The files the card gets in its first FAT partition (-put), in the order given.
  std::vector<PutFileRecord> files;
  // The row of the card values the card took (-card-values).
  std::optional<CardValuesRecord> cardValues;
};
