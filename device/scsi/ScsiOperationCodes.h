#pragma once

#include <cstdint>

// Operation codes and fixed lengths of the SCSI commands the transport can run.
namespace scsi {

constexpr uint8_t kInquiry = 0x12;
constexpr uint8_t kReadCapacity10 = 0x25;
constexpr uint8_t kRead10 = 0x28;
constexpr uint8_t kWrite10 = 0x2A;

constexpr uint32_t kCdb6Length = 6;
constexpr uint32_t kCdb10Length = 10;

// Standard inquiry data asked for, and the READ CAPACITY(10) reply.
constexpr uint32_t kInquiryReplyLength = 96;
constexpr uint32_t kReadCapacityReplyLength = 8;

// READ(10) and WRITE(10) carry a 16-bit transfer length.
constexpr uint32_t kMaxBlocksPerTransfer10 = 0xFFFF;

}  // namespace scsi
