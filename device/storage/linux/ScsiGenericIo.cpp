#include "ScsiGenericIo.h"

#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>

namespace {

// driver_status: the command came back with sense data, which is an answer, not a failure.
constexpr unsigned kDriverSense = 0x08;
constexpr unsigned kDriverStatusMask = 0x0F;

}  // namespace

sg_io_hdr_t MakeScsiGenericHeader(KtPassThroughRequest& request) {
  sg_io_hdr_t header;
  std::memset(&header, 0, sizeof header);
  header.interface_id = 'S';
  header.dxfer_direction = request.GetDataLength() == 0 ? SG_DXFER_NONE
                           : request.IsDataIn()         ? SG_DXFER_FROM_DEV
                                                        : SG_DXFER_TO_DEV;
  header.cmd_len = request.GetCdbLength();
  header.cmdp = const_cast<unsigned char*>(request.Cdb());
  header.dxfer_len = request.GetDataLength();
  header.dxferp = request.DataArea();
  header.mx_sb_len = static_cast<unsigned char>(KtPassThroughRequest::kSenseLength);
  header.sbp = request.SenseArea();
  header.timeout = request.GetTimeOutSeconds() * 1000;
  return header;
}

int32_t TakeScsiGenericResult(const sg_io_hdr_t& header, KtPassThroughRequest& request) {
  const unsigned driverStatus = header.driver_status & kDriverStatusMask;
  if (header.host_status != 0 || (driverStatus != 0 && driverStatus != kDriverSense)) {
    return EIO;
  }
  request.SetScsiStatus(header.status);
  request.SetSenseInfoLength(header.sb_len_wr);
  return 0;
}

int32_t SendScsiGenericRequest(int fd, KtPassThroughRequest& request) {
  sg_io_hdr_t header = MakeScsiGenericHeader(request);
  if (ioctl(fd, SG_IO, &header) != 0) {
    return errno != 0 ? errno : EIO;
  }
  return TakeScsiGenericResult(header, request);
}
