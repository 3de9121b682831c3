#pragma once

#include <cstdint>

class KtStorageSystem;

// A handle of the storage system: an opaque id owned by the system that issued it. Move-only;
// the handle gives its id back to the system when it is reset or destroyed, which closes
// whatever the system holds for it (descriptors, locks). A default handle is invalid, and
// every operation of the system fails on an invalid handle.
class KtStorageHandle {
 public:
  using Id = int32_t;
  static constexpr Id kInvalidId = -1;

  KtStorageHandle() = default;
  KtStorageHandle(KtStorageSystem* owner, Id id);
  KtStorageHandle(KtStorageHandle&& other) noexcept;
  KtStorageHandle& operator=(KtStorageHandle&& other) noexcept;
  KtStorageHandle(const KtStorageHandle&) = delete;
  KtStorageHandle& operator=(const KtStorageHandle&) = delete;
  ~KtStorageHandle();

  bool IsValid() const { return owner_ != nullptr && id_ != kInvalidId; }
  Id GetId() const { return id_; }

  // Gives the id back to its system; the handle is invalid afterwards.
  void Reset();

 private:
  KtStorageSystem* owner_ = nullptr;
  Id id_ = kInvalidId;
};
