#include "CKtFwComponent.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

#include "KtBlockMath.h"
#include "KtErrorCodes.h"
#include "KtInputError.h"
#include "KtInputTexts.h"
#include "KtLittleEndian.h"

namespace {

void SetVersion(CKtVersionInfo& version, const uint8_t* header, uint32_t offset) {
  version.SetMajor(le::Get16(header + offset));
  version.SetMinor(le::Get16(header + offset + 4));
  version.SetRevision(le::Get16(header + offset + 8));
}

// Reads up to `size` bytes of the stream; fewer only at its end.
uint64_t ReadFully(KtInputStream& stream, uint8_t* data, uint64_t size) {
  uint64_t done = 0;
  while (done < size) {
    const size_t got = stream.Read(data + done, static_cast<size_t>(size - done));
    if (got == 0) {
      break;
    }
    done += got;
  }
  return done;
}

}  // namespace

CKtFwComponent::CKtFwComponent(const std::string& fileName, std::string name)
    : CKtBase(std::move(name)), fileName_(fileName) {
  errorCode_ = LoadHeader();
  if (errorCode_ == kt::kSuccess) {
    errorCode_ = LoadData();
  }
  if (input_ != nullptr) {
    format_ = input_->Format();
    input_.reset();  // all of it is in memory now: the file is not held
  }
}

CKtFwComponent::CKtFwComponent(const CKtFwComponent& loaded, std::string name)
    : CKtBase(std::move(name)),
      fileName_(loaded.fileName_),
      format_(loaded.format_),
      firstVersion_(loaded.firstVersion_),
      secondVersion_(loaded.secondVersion_) {
  errorCode_ = loaded.errorCode_;
  std::copy(std::begin(loaded.header_), std::end(loaded.header_), std::begin(header_));
  if (loaded.data_ != nullptr) {
    data_ = std::make_unique<CKtByteArray>(0, "CKtByteArray");
    *data_ = *loaded.data_;
  }
}

CKtFwComponent::~CKtFwComponent() = default;

int32_t CKtFwComponent::LoadHeader() {
  input_ = KtInputFile::OpenIfThere(fileName_);
  if (input_ == nullptr) {
    return kt::kFailedOpenFile;
  }
  const std::unique_ptr<KtInputStream> stream = input_->OpenStream();
  if (ReadFully(*stream, header_, kHeaderSize) != kHeaderSize) {
    return kt::kFailedReadFile;
  }
  SetVersion(firstVersion_, header_, 36);
  SetVersion(secondVersion_, header_, 48);
  return kt::kSuccess;
}

// The whole data, uncompressed, in one pass that also checks a compressed file in full before
// anything is written.
int32_t CKtFwComponent::LoadData() {
  const uint64_t length = input_->UncompressedSize();
  if (length >= kSizeLimit) {
    if (input_->Format() != KtInputFormat::kPlain) {
      // Most likely headers that claim an absurd size: named, rather than a failed read.
      throw KtInputError(fileName_, input_text::TooLargeForFirmware(input_->Format(), length));
    }
    return kt::kFailedReadFile;
  }
  auto data = std::make_unique<CKtByteArray>(static_cast<uint32_t>(length), "CKtByteArray");
  const std::unique_ptr<KtInputStream> stream = input_->OpenStream();
  // A read that stops short (the file shrank, or an I/O error) leaves the data undefined.
  if (ReadFully(*stream, data->Data(), length) != length) {
    return kt::kFailedReadFile;
  }
  uint8_t beyond = 0;
  if (stream->Read(&beyond, 1) != 0) {
    return kt::kFailedReadFile;  // grew since it was measured
  }
  data_ = std::move(data);
  return kt::kSuccess;
}

void CKtFwComponent::GetFileName(std::string& out) const {
  out = input_format::StripSuffix(fileName_, format_);
}

KtInputFormat CKtFwComponent::GetFormat() const { return format_; }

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
