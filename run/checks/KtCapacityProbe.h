#pragma once

#include <cstdint>
#include <vector>

class CKtBlockDevice;

// Whether a card holds the blocks it reports. A counterfeit card reports more blocks than it has
// and wraps writes past its real size back onto earlier blocks (the common fakes onto block 0).
// The probe saves the blocks at the power-of-two block numbers and the last block, writes a
// marker unique to this run and to the block into each, reads them back from the medium, and
// puts the saved contents back in reverse order (so that blocks that alias each other each get
// their own contents back). Block 0 is read before and after but never written by a marker: a
// healthy card's block 0 is never at risk; it is written back only when a marker landed on it.
// A healthy card is left as it was. Cost: a few dozen single-block transfers. What it finds: a
// card that wraps at a power of two of blocks (the flash the fakes are built from) or that
// lands its last block on block 0; a wrap elsewhere that hits no marker goes unseen here (the
// read-back at the end of the run then finds what it overwrote).
class KtCapacityProbe {
 public:
  // `run` makes the markers unique to this run.
  KtCapacityProbe(CKtBlockDevice& card, uint64_t run);

  // True when every marker and block 0 read back as expected. Failures of the card's
  // transfers pass through (after the saved blocks were put back as far as the card lets).
  bool CardHoldsItsBlocks();

  // The blocks that carry a marker, in increasing order.
  static std::vector<uint32_t> MarkerBlocks(uint32_t blockCount);
  // A run id that differs from run to run.
  static uint64_t NewRunId();

 private:
  void FillMarker(uint32_t block, uint8_t* bytes) const;
  bool MarkersReadBack(const std::vector<uint32_t>& markers, const std::vector<uint8_t>& zero);
  void Restore(const std::vector<uint32_t>& markers, const std::vector<uint8_t>& saved,
               const std::vector<uint8_t>& zero);

  CKtBlockDevice& card_;
  uint64_t run_;
  uint32_t blockSize_;
};
