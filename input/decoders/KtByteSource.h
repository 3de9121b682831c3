#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The stored bytes of an input (compressed or not), read by position: a file, or memory in
// tests and fuzzing. Reads never block on anything but the storage itself.
class KtByteSource {
 public:
  KtByteSource() = default;
  KtByteSource(const KtByteSource&) = delete;
  KtByteSource& operator=(const KtByteSource&) = delete;
  virtual ~KtByteSource();

  // The name lines about the input use (the path as given).
  virtual const std::string& Name() const = 0;
  // The stored size in bytes.
  virtual uint64_t Size() const = 0;
  // Reads up to `size` bytes at `offset`; fewer only where the source ends. Raises KtInputError
  // when the storage fails.
  virtual size_t ReadAt(uint64_t offset, uint8_t* data, size_t size) = 0;
};
