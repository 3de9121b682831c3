/*
 * Loads a file in two passes during construction: LoadHeader reads the fixed-size header and takes
 * two version numbers from it, then LoadData opens the file again and reads all of it, header
 * included, into memory. The second pass runs only if the first succeeded, and errorCode_ keeps
 * the first failure. The getters serve what was loaded and read nothing themselves.
 */
#include "CKtFwComponent.h"

#include <filesystem>
#include <fstream>
#include <utility>

#include "KtBlockMath.h"
#include "KtErrorCodes.h"
#include "KtLittleEndian.h"

namespace {

// Opens a file for binary reading; a directory counts as a file that cannot be opened.
bool OpenForReading(const std::string& fileName, std::ifstream& in) {
  std::error_code ec;
  // A stream may open on a directory and fail only at the first read, which would be reported as a
  // read failure instead of an open failure.
  if (std::filesystem::is_directory(fileName, ec)) {
    return false;
  }
  in.open(fileName, std::ios::binary);
  return in.is_open();
}

// Each part is 16 bits wide but sits four bytes after the one before, so offset 36 reads at 36, 40
// and 44, and offset 48 at 48, 52 and 56.
void SetVersion(CKtVersionInfo& version, const uint8_t* header, uint32_t offset) {
  version.SetMajor(le::Get16(header + offset));
  version.SetMinor(le::Get16(header + offset + 4));
  version.SetRevision(le::Get16(header + offset + 8));
}

}  // namespace

CKtFwComponent::CKtFwComponent(const std::string& fileName, std::string name)
    : CKtBase(std::move(name)), fileName_(fileName) {
  errorCode_ = LoadHeader();
  if (errorCode_ == kt::kSuccess) {
    errorCode_ = LoadData();
  }
}

CKtFwComponent::~CKtFwComponent() = default;

int32_t CKtFwComponent::LoadHeader() {
  std::ifstream in;
  if (!OpenForReading(fileName_, in)) {
    return kt::kFailedOpenFile;
  }
  in.read(reinterpret_cast<char*>(header_), kHeaderSize);
  if (in.gcount() != kHeaderSize) {
    return kt::kFailedReadFile;
  }
  SetVersion(firstVersion_, header_, 36);
  SetVersion(secondVersion_, header_, 48);
  return kt::kSuccess;
}

int32_t CKtFwComponent::LoadData() {
  std::ifstream in;
  if (!OpenForReading(fileName_, in)) {
    return kt::kFailedOpenFile;
  }
  in.seekg(0, std::ios::end);
  const std::streamoff length = in.tellg();
  // tellg gives -1 on failure, so the sign is tested before the cast, which would turn it into a
  // huge length. A file of exactly kSizeLimit bytes is already refused.
  if (length < 0 || static_cast<uint64_t>(length) >= kSizeLimit) {
    return kt::kFailedReadFile;
  }
  in.seekg(0, std::ios::beg);
  auto data = std::make_unique<CKtByteArray>(static_cast<uint32_t>(length), "CKtByteArray");
  in.read(reinterpret_cast<char*>(data->Data()), length);
  // A read that stops short (the file shrank, or an I/O error) leaves the data undefined.
  if (in.gcount() != length) {
    return kt::kFailedReadFile;
  }
  // Set only after a complete read, so after any failure data_ stays null, the size is 0 and
  // GetData points at noData_ instead of returning null.
  data_ = std::move(data);
  return kt::kSuccess;
}

CKtByteArray* CKtFwComponent::GetData() { return data_ ? data_.get() : &noData_; }

uint64_t CKtFwComponent::GetSizeInBytes() const { return data_ ? data_->GetSize() : 0; }

uint64_t CKtFwComponent::GetSizeInBlocks(uint32_t blockSize) const {
  return kt::BlocksFor(GetSizeInBytes(), blockSize);
}

int32_t CKtFwComponent::GetFirstVersion(CKtVersionInfo& out) const {
  out = firstVersion_;
  return kt::kSuccess;
}

int32_t CKtFwComponent::GetSecondVersion(CKtVersionInfo& out) const {
  out = secondVersion_;
  return kt::kSuccess;
}
