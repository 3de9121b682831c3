#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Edits of xz files as a hostile or broken writer would make them, each with the CRCs fixed so
// that only what the edit says is wrong.
namespace xz_edits {

using Bytes = std::vector<uint8_t>;

uint32_t Le32(const Bytes& bytes, size_t at);
void PutLe32(Bytes& bytes, size_t at, uint32_t value);
// The CRC32 of `size` bytes at `from`, stored at `at` (xz headers, footers and indexes).
void Reseal(Bytes& bytes, size_t from, size_t size, size_t at);

// The index of an xz stream replaced by `index` (its CRC already set), the footer made to point
// at it.
void ReplaceIndex(Bytes& xz, const Bytes& index);

// The index of a one-block xz file made to claim `bytes` uncompressed, its padding, CRC and the
// footer made to fit: nothing that reads the headers alone can tell.
std::function<void(Bytes&)> ClaimedSize(uint64_t bytes);

// Runs `action`, which must raise a KtInputError whose line is `expected`.
void ExpectInputError(const std::string& expected, const std::function<void()>& action);

}  // namespace xz_edits
