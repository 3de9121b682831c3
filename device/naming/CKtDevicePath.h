#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "CKtDeviceReference.h"

// A device named by a path: a block device node (/dev/sdb, /dev/mmcblk0, /dev/loop0) or a
// regular file that holds a card image. For an image file, a size in bytes may be given: a
// missing file is then created with that length, and an existing file of another length is
// refused. The transport opens it; until then nothing is known of it.
class CKtDevicePath : public CKtDeviceReference {
 public:
  explicit CKtDevicePath(std::string path, uint64_t imageSize = 0)
      : path_(std::move(path)), imageSize_(imageSize) {}
  ~CKtDevicePath() override;

  Kind GetKind() const override;
  KtVolumeTarget GetVolumeTarget() const override;

  const std::string& GetPath() const { return path_; }
  // 0 when no size was given.
  uint64_t GetImageSize() const { return imageSize_; }

 private:
  std::string path_;
  uint64_t imageSize_;
};
