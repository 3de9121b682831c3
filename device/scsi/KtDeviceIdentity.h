#pragma once

#include <cstdint>
#include <optional>
#include <string>

class CKtBlockDevice;

// What an open device says about itself, for a user who must be sure which device is about to
// be overwritten: vendor and product from its standard inquiry data (ASCII, trimmed; bytes
// outside printable ASCII shown as '?') and its capacity from READ CAPACITY(10).
struct KtDeviceIdentity {
  std::string vendor;
  std::string product;
  // Blocks of blockLength bytes; none when the device has more blocks than READ CAPACITY(10)
  // can name (it then reports the last address as 0xFFFFFFFF).
  std::optional<uint64_t> blockCount;
  uint32_t blockLength = 0;
};

// Asks the device with INQUIRY and READ CAPACITY(10). Nothing when either fails, when the
// device reports no unit behind it, or when the device speaks no SCSI at all (an image file, a
// loop device). Never raises for a device that does not answer.
std::optional<KtDeviceIdentity> QueryDeviceIdentity(CKtBlockDevice& device);
