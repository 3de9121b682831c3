#pragma once

// How a card is opened.
enum class KtOpenMode {
  // For a run that writes: the volume and the physical drive behind it locked for exclusive
  // use and their file systems dismounted, for reading and writing.
  kWrite,
  // For looking only (the report): opened for reading, nothing locked, dismounted or written,
  // the system's view of the card's partitions left alone. A card whose file systems are
  // mounted stays mounted and usable.
  kReadOnly,
};
