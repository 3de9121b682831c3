#pragma once

#include <cstdint>
#include <optional>

// The READ CAPACITY(10) reply: the last logical block address big-endian at 0 and the block
// length big-endian at 4. A medium with more blocks than 32 bits can name reports 0xFFFFFFFF as
// its last address. The caller's buffer holds the 8 bytes of the reply.
namespace scsi::capacity {

constexpr uint32_t kLastAddressOffset = 0;
constexpr uint32_t kBlockLengthOffset = 4;
constexpr uint32_t kLastAddressTooLarge = 0xFFFFFFFF;

// The reply for a medium of `blockCount` blocks (one or more) of `blockLength` bytes.
void Write(uint8_t* reply, uint64_t blockCount, uint32_t blockLength);

// The blocks of a medium whose reported last address is `lastAddress`; none when it has more
// than the reply can name.
std::optional<uint64_t> BlockCount(uint32_t lastAddress);

}  // namespace scsi::capacity
