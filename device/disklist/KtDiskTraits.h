#pragma once

#include <string>

// How a disk is attached to the machine, as far as telling a card from a fixed disk goes.
// A card is a medium that leaves the machine: removable, on a bus it is unplugged from, an
// SD or MMC card in a slot (the kernel never marks those removable), or a disk over an image
// file. Anything else is a fixed disk, and a run that writes refuses it unless told otherwise.
struct KtDiskTraits {
  // How the disk is attached: "usb", "mmc", "loop", "ata", "nvme", "virtio", "scsi",
  // "firewire", ...; "" where the system does not tell.
  std::string transport;
  bool removable = false;    // the system marks its medium removable
  bool hotplug = false;      // it sits on a bus it is unplugged from (usb, firewire, ...)
  bool memoryCard = false;   // an SD or MMC card in a slot of the machine
  bool imageBacked = false;  // a loop device (a virtual disk) over an image file

  bool IsCardLike() const { return removable || hotplug || memoryCard || imageBacked; }
};
