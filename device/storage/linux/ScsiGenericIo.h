#pragma once

#include <scsi/sg.h>

#include <cstdint>

#include "KtPassThroughRequest.h"

// Sends a pass-through request to an open device node with the SG_IO control request of the
// SCSI generic interface (a /dev/sg node, or a block device whose driver speaks SCSI) and
// fills the request as the storage stack fills it: ScsiStatus, SenseInfoLength (the sense
// bytes written), the sense area and, for a data-in command, the data area.
//
// Returns 0 when the device answered (whatever its SCSI status), otherwise the system's error
// number: the node refused SG_IO (ENOTTY, EINVAL: an image file, a loop device), or the
// command was not delivered or timed out (EIO).
int32_t SendScsiGenericRequest(int fd, KtPassThroughRequest& request);

// The SG_IO header for a request: direction, CDB, the data area, the 18-byte sense area and
// the request's time-out. It points into the request, which must outlive it.
sg_io_hdr_t MakeScsiGenericHeader(KtPassThroughRequest& request);

// Takes the outcome of a completed SG_IO into the request; 0 or EIO as above.
int32_t TakeScsiGenericResult(const sg_io_hdr_t& header, KtPassThroughRequest& request);
