// Running SCSI command objects through the operating system's pass-through request.
#include <system_error>
#include <thread>
#include <vector>

#include "CKtScsi_Nt.h"
#include "KtDescriptorReply.h"
#include "KtErrorCodes.h"
#include "KtPassThroughRequest.h"

int32_t CKtScsi_Nt::PassThrough(const CKtByteArray& command, uint32_t cdbLength, bool dataOut,
                                CKtByteArray& response) {
  if (!volume_.IsValid()) {
    const int32_t opened = Open();
    if (opened != kt::kSuccess) {
      return opened;
    }
  }
  // The report opens the card for reading only, and Windows sends no SCSI commands on such a
  // handle: who the device is comes from the storage stack there, in the reply it would give.
  if (target_.IsReadOnly() && !dataOut && AnswerFromDescriptor(command, response)) {
    return kt::kSuccess;
  }
  KtPassThroughRequest request;
  const int32_t built = request.Build(command, cdbLength, dataOut, response.GetSize());
  if (built != kt::kSuccess) {
    return built;
  }

  // The request goes to the physical drive once it is open, else to the volume. The worker is
  // the only other thread; the caller touches neither the request nor the error field until
  // it has joined it.
  const KtStorageHandle& handle = drive_.IsValid() ? drive_ : volume_;
  systemError_ = 0;
  try {
    std::thread worker(
        [this, &handle, &request] { systemError_ = system_->SendPassThrough(handle, request); });
    worker.join();
  } catch (const std::system_error&) {
    return kt::kFailedIoControl;  // the worker could not be started
  }
  if (systemError_ != 0) {
    return kt::kFailedIoControl;
  }
  if (request.GetScsiStatus() != 0) {
    senseData_ = request.CopySense();
    return kt::kFailedSendScsiCommand;
  }
  request.CopyReply(response);
  return kt::kSuccess;
}

bool CKtScsi_Nt::AnswerFromDescriptor(const CKtByteArray& command, CKtByteArray& response) {
  KtStorageDescriptor descriptor;
  if (command.GetSize() == 0 ||
      !system_->QueryDescriptor(drive_.IsValid() ? drive_ : volume_, descriptor)) {
    return false;
  }
  std::vector<uint8_t> reply(response.GetSize());
  return scsi::ReplyFromDescriptor(command.Data()[0], descriptor, reply.data(),
                                   static_cast<uint32_t>(reply.size())) &&
         response.SetBytes(reply.data(), static_cast<uint32_t>(reply.size()), 0) == kt::kSuccess;
}
