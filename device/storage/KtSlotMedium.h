#pragma once

#include <cstdint>
#include <string>

// What a card slot holds as one look at it finds: nothing at its path (a card whose device
// appears only when it is put in), a reader without a medium, or a card, with what tells this
// card from the next one put into the same slot.
struct KtSlotMedium {
  enum class State { kAbsent, kNoMedium, kCard };

  State state = State::kAbsent;
  std::string node;     // the device the slot's path leads to now ("/dev/sdc", "\\.\G:")
  uint64_t device = 0;  // its device number, where the system has them
  uint64_t bytes = 0;   // the medium's size; 0 without one
  std::string serial;   // the card's or reader's serial number, where the system tells one
  // What else tells one medium from the next in the same device: a loop device's image file
  // and the kernel's sequence number of the disk (a new one at every attach).
  std::string generation;

  bool HasCard() const { return state == State::kCard; }
  bool operator==(const KtSlotMedium&) const = default;
};
