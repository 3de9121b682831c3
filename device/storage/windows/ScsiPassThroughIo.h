#pragma once

#include <cstdint>

#include "KtPassThroughRequest.h"

// Sends a pass-through request with IOCTL_SCSI_PASS_THROUGH on an open volume or physical
// drive handle (a HANDLE) and fills the request from the answer: ScsiStatus, SenseInfoLength,
// the sense area and, for a data-in command, the data area.
//
// The request keeps the 44-byte header of the 32-bit structure; the control request is given
// the structure of the program's own build (56 bytes on 64-bit Windows), so the request is
// copied into a native one and the answer copied back.
//
// Returns 0 when the device answered (whatever its SCSI status), otherwise GetLastError()
// (never 0).
int32_t SendScsiPassThroughRequest(void* handle, KtPassThroughRequest& request);

// The native request: its length for a request, and the two copies. The native buffer holds
// NativePassThroughLength(request) bytes, zero-filled before packing.
uint32_t NativePassThroughLength(const KtPassThroughRequest& request);
void PackNativePassThrough(const KtPassThroughRequest& request, uint8_t* native);
void UnpackNativePassThrough(const uint8_t* native, KtPassThroughRequest& request);
