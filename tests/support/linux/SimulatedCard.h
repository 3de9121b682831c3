#pragma once

// A simulated card as a real block device: starts the simcard program (a FUSE file system that
// serves one card file, with faults on request), attaches the card file to a loop device, and
// takes all of it down again when the object is destroyed, also when a test fails midway.
// Linux only; tests skip with Unavailable()'s reason where the machine cannot host one.
//
// What was found on this machine's kernel (6.18):
// - Every read and write of the loop device reaches the card because simcard opens the card file
//   for direct I/O (FOPEN_DIRECT_IO); this holds with the loop device attached with or without
//   --direct-io. The loop device's own page cache serves buffered reads only while the device
//   stays open (it is dropped at the last close); O_DIRECT reads of /dev/loopN always reach it.
// - The loop device is attached without --direct-io (losetup's default). With or without it, a
//   loop device takes a short write of its file as a finished request; simcard never answers
//   with a short transfer (a request succeeds or fails whole), and a bad range fails reads too
//   so that a read-back would catch a write the kernel reported done.
// - FUSE passes a request on in pieces of at most 1 MiB: a loop request larger than that (up to
//   1280 KiB, when the pages of the user's buffer lie together) whose later piece failed ended
//   as such a short write, reported written. The loop device's requests are capped at 512 KiB,
//   so each reaches simcard whole and succeeds or fails whole, as a card's command does.
// - The error the card gives reaches the loop device's user unchanged: EIO, ENODEV, ENOMEDIUM.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LoopDevice.h"
#include "TempDir.h"

struct SimulatedCardOptions {
  // Bytes [start, start + length) of the card.
  struct Range {
    uint64_t start;
    uint64_t length;
  };

  uint64_t capacity = 0;  // bytes the card claims to hold
  uint64_t realSize = 0;  // bytes it holds (a counterfeit card); 0 for all of the capacity
  uint64_t readRate = 0;  // bytes per second; 0 for no cap
  uint64_t writeRate = 0;
  std::vector<Range> badRanges;         // reads and writes touching them fail (EIO)
  std::vector<Range> droppedWrites;     // writes there report success and store nothing
  std::vector<Range> unreadable;        // reads touching them fail (EIO); writes land
  std::optional<uint64_t> removeAfter;  // once this many bytes were written, every request fails
  std::string removedError;  // with this error: "EIO" when empty, "ENODEV", "ENXIO", "ENOMEDIUM"
  std::string backingFile;   // keep the card's bytes here; empty for a temporary file
};

// What reached the card since it was mounted or the counters were last reset.
struct SimulatedCardCounters {
  uint64_t bytesRead = 0;     // of requests that succeeded
  uint64_t bytesWritten = 0;  // of requests that succeeded, dropped writes included
  uint64_t failedRequests = 0;
  bool removed = false;
};

class SimulatedCard {
 public:
  // Empty when a simulated card can run here, else why not: not root, no /dev/fuse, no
  // fusermount3, no loop devices, or the simcard program was not built.
  static std::string Unavailable();

  // Mounts the card and attaches it; throws std::runtime_error, with the program's own words,
  // when that fails.
  explicit SimulatedCard(const SimulatedCardOptions& options);
  SimulatedCard(const SimulatedCard&) = delete;
  SimulatedCard& operator=(const SimulatedCard&) = delete;
  ~SimulatedCard();

  // The loop device, /dev/loopN, the card's user opens.
  const std::string& Device() const { return loop_->Path(); }
  // The file behind the card (its real size; sparse).
  const std::string& BackingFile() const { return backingFile_; }
  // The card file in the FUSE mount.
  std::string CardFile() const;

  SimulatedCardCounters Counters() const;
  void ResetCounters() const;

 private:
  void Start(const SimulatedCardOptions& options);
  void WaitForMount();
  void Stop();

  TempDir dir_;
  std::string mountPoint_;
  std::string backingFile_;
  std::string log_;
  int pid_ = -1;
  std::unique_ptr<LoopDevice> loop_;
};
