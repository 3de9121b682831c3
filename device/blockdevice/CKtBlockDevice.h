#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "CKtByteArray.h"
#include "CKtDeviceReference.h"
#include "KtDiskUse.h"

class KtOutputSink;

// The card as a run of fixed-size blocks addressed by 32-bit block numbers. Transfers return
// nothing: a transfer that returns has completed, every failure is an exception.
//
// Byte-array transfers check the array's size first ("data is too small"); byte-array writes
// of one write chunk (1 MiB) or more go out in 1 MiB pieces with their progress told to the
// card's output sink. A byte-array write is one run of writes that belong together: its raw
// writes lie in one write-behind scope (KtWriteBehind), flushed once after the last. The raw
// forms make no size check: the caller's buffer holds count x block size bytes.
//
// What only some devices can do is an operation of every device, with a default for a device
// that has nothing to do (or nothing to say): callers never ask which kind of device they
// hold, and a new device overrides what applies to it.
class CKtBlockDevice {
 public:
  // The reference is not owned; the creator keeps it alive for the device's whole life.
  explicit CKtBlockDevice(CKtDeviceReference* reference);
  CKtBlockDevice(const CKtBlockDevice&) = delete;
  CKtBlockDevice& operator=(const CKtBlockDevice&) = delete;
  virtual ~CKtBlockDevice();

  virtual uint32_t GetBlockSize() = 0;
  virtual uint32_t GetBlockCount() = 0;
  virtual void Open() = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() = 0;
  virtual void ReadBlocks(uint32_t first, uint32_t count, CKtByteArray& data);
  virtual void ReadBlocks(uint32_t first, uint32_t count, uint8_t* data) = 0;
  virtual void WriteBlocks(uint32_t first, uint32_t count, const CKtByteArray& data);
  virtual void WriteBlocks(uint32_t first, uint32_t count, const uint8_t* data) = 0;
  virtual void ReadBlock(uint32_t block, CKtByteArray& data);
  virtual void ReadBlock(uint32_t block, uint8_t* data);
  virtual void WriteBlock(uint32_t block, const CKtByteArray& data);
  virtual void WriteBlock(uint32_t block, const uint8_t* data);

  // Whether the medium is removable. The default: false.
  virtual bool IsRemovable();
  // Whether the medium refuses writes (a card's write-protect switch, a read-only disk); asked
  // before a run's first write. The default: false.
  virtual bool IsWriteProtected();
  // Who the device says it is: INQUIRY's 96 bytes of standard inquiry data into the caller's
  // buffer, and READ CAPACITY(10)'s last logical block address and block length. The
  // defaults raise std::runtime_error: the device answers no SCSI commands.
  virtual void Inquiry(uint8_t* reply);
  virtual void ReadCapacity(uint32_t& lastBlockAddress, uint32_t& blockLength);
  // Replaces the operating system's view of the card's partitions by one entry for the
  // partition of blockCount blocks from firstBlock; called right before the MBR is written.
  // The default: the system keeps no view of this device's partitions to update.
  virtual void UpdateDriveLayout(uint32_t firstBlock, uint32_t blockCount);
  // Lets go of the system's mount of the card at the end of a run; a failure is ignored. The
  // default: nothing is mounted.
  virtual void DismountVolume();
  // Once open: the file systems the operating system has mounted from the card, in the order
  // it mounted them. The default: none.
  virtual std::vector<KtDiskUse> MountedFileSystems();
  // Once open: the serial number the system knows the card by (an SD card's CID serial, a USB
  // reader's serial), for a record of what was prepared. The default: none.
  virtual std::optional<std::string> SerialNumber();
  // Write-behind for a run of writes that belong together (see KtWriteBehind): between Begin
  // and End, raw writes need not reach the medium one by one; FlushWrites puts what is pending
  // on the medium, and End does so when the outermost Begin is ended. Both raise kt_error -37
  // when the writes are not known to be on the medium. Reads always come from the medium.
  // The defaults: every write is on the medium when it returns, so nothing is pending.
  virtual void BeginWriteBehind();
  virtual void EndWriteBehind();
  virtual void FlushWrites();
  // Whether the card is a card image file rather than a device: its length is what the file
  // holds, so there is no capacity to probe. The default: false.
  virtual bool IsImageFile();
  // The channel of the run the card belongs to: progress of its large writes, and the lines
  // and warnings of every layer that works on it. Until one is set, messages are dropped.
  virtual KtOutputSink& Output();
  virtual void SetOutput(KtOutputSink& sink);

  CKtDeviceReference* GetReference() const { return reference_; }

  static constexpr uint32_t kWriteChunkBytes = 0x100000;

 private:
  // Refuses a request whose array holds fewer than count x block size bytes, and a device
  // that reports a block size of 0, before anything moves.
  void CheckArraySize(uint32_t count, const CKtByteArray& data);
  // The byte-array write within its write-behind scope: the size check, then the raw writes.
  void WritePieces(uint32_t first, uint32_t count, const CKtByteArray& data);

  CKtDeviceReference* reference_;
  KtOutputSink* output_;
};
