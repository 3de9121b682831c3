/*
 * Carries one SCSI command to an open handle and brings the answer back into the same request.
 * SendScsiPassThroughRequest allocates a single buffer, packs it, hands it to DeviceIoControl as
 * both input and output, and unpacks it only on success. Header, sense area and data lie in that
 * buffer in this order, at two constant offsets that packing and unpacking share.
 */
#include "ScsiPassThroughIo.h"

// windows.h first: ntddscsi.h uses its types.
#include <windows.h>

#include <ntddscsi.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr uint32_t kSenseOffset = sizeof(SCSI_PASS_THROUGH);
// Rounded up to a multiple of 8 so that the data starts on an 8-byte offset: a sum of 81 becomes
// 88, and 88 stays 88.
constexpr uint32_t kDataOffset = (kSenseOffset + KtPassThroughRequest::kSenseLength + 7) / 8 * 8;

}  // namespace

uint32_t NativePassThroughLength(const KtPassThroughRequest& request) {
  return kDataOffset + request.GetDataLength();
}

void PackNativePassThrough(const KtPassThroughRequest& request, uint8_t* native) {
  SCSI_PASS_THROUGH header{};
  header.Length = sizeof(SCSI_PASS_THROUGH);
  header.CdbLength = request.GetCdbLength();
  header.SenseInfoLength = static_cast<UCHAR>(KtPassThroughRequest::kSenseLength);
  header.DataIn = request.IsDataIn() ? SCSI_IOCTL_DATA_IN : SCSI_IOCTL_DATA_OUT;
  header.DataTransferLength = request.GetDataLength();
  header.TimeOutValue = request.GetTimeOutSeconds();
  header.DataBufferOffset = kDataOffset;
  header.SenseInfoOffset = kSenseOffset;
  std::memcpy(header.Cdb, request.Cdb(),
              std::min<size_t>(request.GetCdbLength(), sizeof header.Cdb));
  std::memcpy(native, &header, sizeof header);
  // Copied for data-in commands too, so bytes the answer leaves alone come back to the request
  // unchanged.
  std::memcpy(native + kDataOffset, request.DataArea(), request.GetDataLength());
}

void UnpackNativePassThrough(const uint8_t* native, KtPassThroughRequest& request) {
  SCSI_PASS_THROUGH header;
  std::memcpy(&header, native, sizeof header);
  request.SetScsiStatus(header.ScsiStatus);
  // Clamped so that a longer length in the answer cannot carry the copy past the sense area.
  const auto senseLength =
      std::min<uint32_t>(header.SenseInfoLength, KtPassThroughRequest::kSenseLength);
  request.SetSenseInfoLength(static_cast<uint8_t>(senseLength));
  std::memcpy(request.SenseArea(), native + kSenseOffset, senseLength);
  if (request.IsDataIn()) {
    std::memcpy(request.DataArea(), native + kDataOffset, request.GetDataLength());
  }
}

int32_t SendScsiPassThroughRequest(void* handle, KtPassThroughRequest& request) {
  const uint32_t length = NativePassThroughLength(request);
  std::unique_ptr<uint8_t[]> native(new (std::nothrow) uint8_t[length]());
  if (!native) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  PackNativePassThrough(request, native.get());
  DWORD returned = 0;
  if (!DeviceIoControl(static_cast<HANDLE>(handle), IOCTL_SCSI_PASS_THROUGH, native.get(), length,
                       native.get(), length, &returned, nullptr)) {
    const DWORD error = GetLastError();
    // The caller would take 0 for success, so a failure without an error code gets a general one.
    return error != 0 ? static_cast<int32_t>(error) : ERROR_GEN_FAILURE;
  }
  UnpackNativePassThrough(native.get(), request);
  return 0;
}
