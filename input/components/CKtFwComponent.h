#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "CKtBase.h"
#include "CKtByteArray.h"
#include "CKtVersionInfo.h"
#include "KtInputFile.h"

// The firmware (boot stream) file, loaded wholly into memory by the constructor; plain or
// compressed (gzip, xz, zstd, bzip2: told by its contents), held uncompressed.
//
// The first 64 bytes are its header; two version numbers are read from it, each part an
// unsigned 16-bit little-endian number at the start of a 4-byte slot (first version at 36,
// 40, 44; second at 48, 52, 56). Every byte of the file, header included, is payload for the
// card. The constructor raises nothing for file problems: GetErrorCode() tells
//   0   loaded;
//   -11 the file cannot be opened (missing, or a directory);
//   -12 it is shorter than 64 bytes, a plain file of 2 GiB or more, or could not be read in full.
// A component whose load failed holds no data: 0 bytes, 0 blocks, an empty byte array.
// Raises KtInputError for what is no firmware file at all: a FIFO or another file that is
// neither a regular file nor a block device, compressed data that is corrupt or truncated, or
// compressed data of 2 GiB or more uncompressed (headers that claim so are believed: nothing is
// decoded or held for them).
class CKtFwComponent : public CKtBase {
 public:
  static constexpr uint32_t kHeaderSize = 64;
  static constexpr uint64_t kSizeLimit = 0x80000000;  // files this large are no firmware

  CKtFwComponent(const std::string& fileName, std::string name);
  // The loaded file once more, for another card (the engine may shorten each card's data): a
  // copy in memory, nothing read again.
  explicit CKtFwComponent(const CKtFwComponent& loaded, std::string name);
  CKtFwComponent(const CKtFwComponent&) = delete;
  CKtFwComponent& operator=(const CKtFwComponent&) = delete;
  ~CKtFwComponent() override;

  // The file's name, without the compression suffix of a compressed file (the placement of a
  // Windows CE image goes by it).
  void GetFileName(std::string& out) const;
  // How the file is stored; kPlain for a file that could not be opened.
  KtInputFormat GetFormat() const;
  // The file's bytes, owned by the component; never null. The engine may shorten it
  // (RemoveAt), which changes the sizes below for the rest of the run.
  CKtByteArray* GetData();
  uint64_t GetSizeInBytes() const;
  // The size rounded up to whole blocks; 0 for a block size of 0.
  uint64_t GetSizeInBlocks(uint32_t blockSize) const;
  int32_t GetFirstVersion(CKtVersionInfo& out) const;
  int32_t GetSecondVersion(CKtVersionInfo& out) const;

 private:
  int32_t LoadHeader();
  int32_t LoadData();

  std::string fileName_;
  std::unique_ptr<KtInputFile> input_;  // while loading
  KtInputFormat format_ = KtInputFormat::kPlain;
  std::unique_ptr<CKtByteArray> data_;
  CKtVersionInfo firstVersion_{"CKtVersionInfo"};
  CKtVersionInfo secondVersion_{"CKtVersionInfo"};
  uint8_t header_[kHeaderSize] = {};
  CKtByteArray noData_{0, "CKtByteArray"};
};
