// The command path of the transport: block transfers and commands run as SCSI command objects.
#include <algorithm>
#include <cstdint>

#include "CKtDdiApi.h"
#include "CKtRead.h"
#include "CKtScsi.h"
#include "CKtWrite.h"
#include "KtErrorCodes.h"
#include "ScsiOperationCodes.h"

int32_t CKtScsi::SendCommand(CKtDdiApi& command) {
  if (command.GetErrorCode() != kt::kSuccess) {
    return command.GetErrorCode();
  }
  command.PrepareCdb();
  uint32_t responseLength = 0;
  command.GetResponseLength(responseLength);
  CKtByteArray response(responseLength, "CKtByteArray");
  const int32_t result = PassThrough(*command.GetCommandArray(), command.GetCdbLength(),
                                     command.IsDataOut(), response);
  if (result != kt::kSuccess) {
    return result;
  }
  if (command.IsDataOut()) {
    return kt::kSuccess;
  }
  return command.ProcessResponse(response);
}

// READ(10) and WRITE(10) name at most 65,535 blocks; a longer request goes out as several
// commands, each of at most that many blocks, in block order. A failing command ends the
// request with its code; the commands before it have done their work.

int32_t CKtScsi::WriteBlocks(const CKtByteArray& data, uint32_t count, uint32_t first,
                             uint32_t blockSize) {
  const uint64_t total = static_cast<uint64_t>(count) * blockSize;
  const uint64_t size = data.GetSize();
  uint32_t done = 0;
  do {
    const uint32_t blocks = std::min(count - done, scsi::kMaxBlocksPerTransfer10);
    CKtWrite write(first + done, blocks, blockSize, "CKtWrite");
    if (write.GetErrorCode() != kt::kSuccess) {
      return write.GetErrorCode();
    }
    if (size > total) {
      return kt::kPutDataTooLarge;
    }
    const uint64_t offset = std::min(static_cast<uint64_t>(done) * blockSize, size);
    const auto bytes =
        static_cast<uint32_t>(std::min(size - offset, static_cast<uint64_t>(blocks) * blockSize));
    const int32_t put = write.SetWriteData(data.Data() + offset, bytes);
    if (put != kt::kSuccess) {
      return put;
    }
    const int32_t sent = SendCommand(write);
    if (sent != kt::kSuccess) {
      return sent;
    }
    done += blocks;
  } while (done < count);
  return kt::kSuccess;
}

int32_t CKtScsi::ReadBlocks(CKtByteArray& data, uint32_t count, uint32_t first,
                            uint32_t blockSize) {
  uint32_t done = 0;
  do {
    const uint32_t blocks = std::min(count - done, scsi::kMaxBlocksPerTransfer10);
    CKtRead read(first + done, blocks, blockSize, "CKtRead");
    if (read.GetErrorCode() != kt::kSuccess) {
      return read.GetErrorCode();
    }
    const int32_t sent = SendCommand(read);
    if (sent != kt::kSuccess) {
      return sent;
    }
    const uint64_t offset = static_cast<uint64_t>(done) * blockSize;
    if (offset < data.GetSize()) {
      read.GetData(data, static_cast<uint32_t>(offset));
    }
    done += blocks;
  } while (done < count);
  return kt::kSuccess;
}
