#include "CKtExtraComponent.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>

#include "KtBlockMapFile.h"
#include "KtBlockMath.h"
#include "KtDeviceTexts.h"
#include "KtErrorCodes.h"
#include "KtImageCopy.h"
#include "KtInputError.h"
#include "KtOutputSink.h"
#include "KtReadAhead.h"
#include "KtWriteBehind.h"
#include "kt_error.h"

namespace {

// Pieces read ahead of the card: the copy's own pieces, a few of them.
constexpr size_t kReadAheadPieces = 4;

// What lies at the path, for the error codes of a file that cannot be an image: missing or a
// folder are -11, as they always were; anything else but a regular file or a block device is
// refused by opening it (which never blocks).
bool CannotBeOpened(const std::string& fileName) {
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(fileName, ec);
  return fileName.empty() || status.type() == std::filesystem::file_type::not_found ||
         status.type() == std::filesystem::file_type::directory;
}

bool IsImageKind(const std::string& fileName) {
  std::error_code ec;
  const std::filesystem::file_type type = std::filesystem::status(fileName, ec).type();
  return type == std::filesystem::file_type::regular || type == std::filesystem::file_type::block;
}

}  // namespace

CKtExtraComponent::CKtExtraComponent(const std::string& fileName, std::string name)
    : CKtBase(std::move(name)), fileName_(fileName) {
  if (CannotBeOpened(fileName_)) {
    errorCode_ = kt::kFailedOpenFile;
    return;
  }
  std::unique_ptr<KtInputFile> input;
  try {
    input = KtInputFile::Open(fileName_);
  } catch (const KtInputError&) {
    if (!IsImageKind(fileName_)) {
      throw;  // a FIFO, a socket, a character device: no image
    }
    errorCode_ = kt::kFailedOpenFile;  // there, but not readable
    return;
  }
  size_ = input->UncompressedSize();
  format_ = input->Format();
  storedSize_ = input->StoredSize();
  measured_ = true;
}

CKtExtraComponent::~CKtExtraComponent() = default;

uint64_t CKtExtraComponent::GetSizeInBlocks(uint32_t blockSize) const {
  return kt::BlocksFor(GetPaddedSize(), blockSize);
}

KtInputFormat CKtExtraComponent::GetFormat() const { return format_; }

void CKtExtraComponent::ChooseBlockMap(const MapChoice& choice) {
  map_.reset();
  mapPath_.clear();
  if (!measured_) {
    return;
  }
  std::string path = choice.path;
  if (path.empty() && !choice.ignoreBeside) {
    path =
        block_map_file::FindBesideImage(fileName_, input_format::StripSuffix(fileName_, format_));
  }
  if (path.empty()) {
    return;
  }
  KtBlockMap map = KtBlockMap::Parse(block_map_file::Read(path), path);
  if (map.imageSize != size_) {
    throw KtInputError(path, "the block map is of an image of " + std::to_string(map.imageSize) +
                                 " bytes, not of the " + std::to_string(size_) + " bytes of " +
                                 fileName_);
  }
  map_ = std::move(map);
  mapPath_ = path;
}

std::string CKtExtraComponent::OpenFailureLine() const {
  return "Open file " + fileName_ + " failure\n";
}

void CKtExtraComponent::WriteTo(uint32_t firstBlock, CKtBlockDevice& device) {
  KtImageCopy copy(device, firstBlock, size_);
  std::unique_ptr<KtInputFile> input;
  if (measured_ && !CannotBeOpened(fileName_)) {
    try {
      input = KtInputFile::Open(fileName_);
    } catch (const KtInputError&) {
      input.reset();
    }
  }
  if (input == nullptr) {
    // Gone or unreadable since it was measured: the partition would stay empty.
    device.Output().PrintWarning(OpenFailureLine());
    throw kt_error(kt::kFailedOpenFile);
  }
  if (input->StoredSize() != storedSize_ || input->Format() != format_) {
    throw kt_error(kt::kFailedReadFile);  // changed since measured: the region fits no more
  }
  // The pieces are flushed to the medium once, after the last.
  KtWriteBehind behind(device);
  try {
    KtReadAhead data(input->OpenStream(), kPieceBytes, kReadAheadPieces);
    if (map_) {
      copy.CopyMapped(data, *map_, mapPath_, device.IsImageFile());
    } else {
      copy.CopyAll(data);
    }
    // The data's end, where the last checks of a compressed file are made; and nothing more.
    if (!data.Next().empty()) {
      throw kt_error(kt::kFailedReadFile);  // grew since measured
    }
  } catch (const KtInputError& error) {
    // Found only now, with part of the image on the card.
    throw std::runtime_error(std::string(error.what()) + ": " + kt::text::kCardIncomplete);
  }
  behind.Complete();
}
