/*
 * Hands each operation to behind_ with its arguments as given, and lets the result or the
 * exception come back unchanged. Nothing is cached: whether the device is open, its sizes and its
 * sink are asked of the device behind at every call. A derived device reaches that same device
 * through Behind().
 */
#include "KtForwardingBlockDevice.h"

// The base is built before behind_ is bound, so its argument is taken from the parameter and not
// from the member.
KtForwardingBlockDevice::KtForwardingBlockDevice(CKtBlockDevice& behind)
    : CKtBlockDevice(behind.GetReference()), behind_(behind) {}

// Neither closes nor deletes the device behind, which its owner may still be using.
KtForwardingBlockDevice::~KtForwardingBlockDevice() = default;

uint32_t KtForwardingBlockDevice::GetBlockSize() { return behind_.GetBlockSize(); }

uint32_t KtForwardingBlockDevice::GetBlockCount() { return behind_.GetBlockCount(); }

void KtForwardingBlockDevice::Open() { behind_.Open(); }

void KtForwardingBlockDevice::Close() { behind_.Close(); }

bool KtForwardingBlockDevice::IsOpen() { return behind_.IsOpen(); }

void KtForwardingBlockDevice::ReadBlocks(uint32_t first, uint32_t count, uint8_t* data) {
  behind_.ReadBlocks(first, count, data);
}

void KtForwardingBlockDevice::WriteBlocks(uint32_t first, uint32_t count, const uint8_t* data) {
  behind_.WriteBlocks(first, count, data);
}

bool KtForwardingBlockDevice::IsRemovable() { return behind_.IsRemovable(); }

bool KtForwardingBlockDevice::IsWriteProtected() { return behind_.IsWriteProtected(); }

void KtForwardingBlockDevice::Inquiry(uint8_t* reply) { behind_.Inquiry(reply); }

void KtForwardingBlockDevice::ReadCapacity(uint32_t& lastBlockAddress, uint32_t& blockLength) {
  behind_.ReadCapacity(lastBlockAddress, blockLength);
}

void KtForwardingBlockDevice::UpdateDriveLayout(uint32_t firstBlock, uint32_t blockCount) {
  behind_.UpdateDriveLayout(firstBlock, blockCount);
}

void KtForwardingBlockDevice::DismountVolume() { behind_.DismountVolume(); }

std::vector<KtDiskUse> KtForwardingBlockDevice::MountedFileSystems() {
  return behind_.MountedFileSystems();
}

std::optional<std::string> KtForwardingBlockDevice::SerialNumber() {
  return behind_.SerialNumber();
}

// Nothing is counted here: pairing each begin with one end is left to the caller, as KtWriteBehind
// does.
void KtForwardingBlockDevice::BeginWriteBehind() { behind_.BeginWriteBehind(); }

void KtForwardingBlockDevice::EndWriteBehind() { behind_.EndWriteBehind(); }

void KtForwardingBlockDevice::FlushWrites() { behind_.FlushWrites(); }

bool KtForwardingBlockDevice::IsImageFile() { return behind_.IsImageFile(); }

KtOutputSink& KtForwardingBlockDevice::Output() { return behind_.Output(); }

void KtForwardingBlockDevice::SetOutput(KtOutputSink& sink) { behind_.SetOutput(sink); }
