/*
 * Measures an image file, optionally ties a block map to it, and streams its data to a device. The
 * constructor keeps the measurements but not the open file; ChooseBlockMap compares the map with
 * the measured size, so it comes after construction and before WriteTo. WriteTo takes its data
 * from a reader handed in at construction or makes its own through DataOpener, which opens the
 * file again and compares it with the measurements. The supplied writer does the copying.
 */
#include "CKtExtraComponent.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "KtBlockMapFile.h"
#include "KtBlockMath.h"
#include "KtErrorCodes.h"
#include "KtInputError.h"
#include "KtOutputSink.h"
#include "KtReadAhead.h"
#include "KtWriteBehind.h"
#include "kt_error.h"

namespace {

// Pieces read ahead of the card: the copy's own pieces, a few of them.
constexpr size_t kReadAheadPieces = 4;

}  // namespace

CKtExtraComponent::CKtExtraComponent(const std::string& fileName, std::string name)
    : CKtBase(std::move(name)), fileName_(fileName) {
  const std::unique_ptr<KtInputFile> input = KtInputFile::OpenIfThere(fileName_);
  if (input == nullptr) {
    errorCode_ = kt::kFailedOpenFile;
    return;
  }
  size_ = input->UncompressedSize();
  format_ = input->Format();
  storedSize_ = input->StoredSize();
  measured_ = true;
}

CKtExtraComponent::CKtExtraComponent(const CKtExtraComponent& measured,
                                     std::unique_ptr<KtReadAhead::Reader> data)
    : CKtBase(measured.GetName()),
      fileName_(measured.fileName_),
      measured_(measured.measured_),
      format_(measured.format_),
      storedSize_(measured.storedSize_),
      size_(measured.size_),
      map_(measured.map_),
      mapPath_(measured.mapPath_),
      data_(std::move(data)) {
  // Set in the body because the member belongs to the base class, which the initializer list
  // cannot reach directly.
  errorCode_ = measured.errorCode_;
}

CKtExtraComponent::~CKtExtraComponent() = default;

uint64_t CKtExtraComponent::GetSizeInBlocks(uint32_t blockSize) const {
  // The padding counts too: 1000 bytes plus 1 MiB is 1049576 bytes, or 2050 blocks of 512.
  return kt::BlocksFor(GetPaddedSize(), blockSize);
}

KtInputFormat CKtExtraComponent::GetFormat() const { return format_; }

void CKtExtraComponent::ChooseBlockMap(const MapChoice& choice) {
  // Dropped first, so an early return or a throw below leaves no map from an earlier choice.
  map_.reset();
  mapPath_.clear();
  if (!measured_) {
    return;
  }
  std::string path = choice.path;
  // A path given explicitly wins even when ignoreBeside is set; the flag just turns off the search
  // beside the image.
  if (path.empty() && !choice.ignoreBeside) {
    path =
        block_map_file::FindBesideImage(fileName_, input_format::StripSuffix(fileName_, format_));
  }
  if (path.empty()) {
    return;
  }
  KtBlockMap map = KtBlockMap::Parse(block_map_file::Read(path), path);
  // Ranges are block numbers within the mapped image, so a map of another size would pick the
  // wrong bytes. The uncompressed size is compared, not the stored one.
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

namespace {

// The uncompressed data of an input file, the file held open with it.
class OwningStream : public KtInputStream {
 public:
  explicit OwningStream(std::unique_ptr<KtInputFile> file)
      : file_(std::move(file)), stream_(file_->OpenStream()) {}
  size_t Read(uint8_t* data, size_t size) override { return stream_->Read(data, size); }

 private:
  // Declared before stream_ on purpose: members are built in this order and destroyed in reverse,
  // so the file exists when its stream is opened and outlives it.
  std::unique_ptr<KtInputFile> file_;
  std::unique_ptr<KtInputStream> stream_;
};

}  // namespace

KtReadAhead::Opener CKtExtraComponent::DataOpener() const {
  // Captures copies rather than this, so the opener stays usable after the component is gone.
  return [fileName = fileName_, measured = measured_, storedSize = storedSize_,
          format = format_]() -> std::unique_ptr<KtInputStream> {
    // An image that could not be measured is not tried again, even if the file has appeared since:
    // its recorded size is 0.
    std::unique_ptr<KtInputFile> input = measured ? KtInputFile::OpenIfThere(fileName) : nullptr;
    if (input == nullptr) {
      throw kt_error(kt::kFailedOpenFile);  // gone or unreadable since it was measured
    }
    if (input->StoredSize() != storedSize || input->Format() != format) {
      throw kt_error(kt::kFailedReadFile);  // changed since measured: the region fits no more
    }
    return std::make_unique<OwningStream>(std::move(input));
  };
}

void CKtExtraComponent::WriteTo(uint32_t firstBlock, CKtBlockDevice& device,
                                KtImageWriter& writer) {
  // Moved out, so the reader is released when this call ends, by return or throw. A second call
  // finds data_ null and makes a reader of its own.
  std::unique_ptr<KtReadAhead::Reader> data = std::move(data_);
  if (data == nullptr) {
    data = KtReadAhead::Make(DataOpener(), kPieceBytes, kReadAheadPieces, 1,
                             KtReadAhead::Digest::kNone)
               ->TakeReader();
  }
  try {
    // Opened before the writer starts, so a missing or changed file is reported with nothing
    // written.
    data->Open();
  } catch (const kt_error& error) {
    if (error.code() == kt::kFailedOpenFile) {
      // The partition would stay empty.
      device.Output().PrintWarning(OpenFailureLine());
    }
    throw;
  }
  // The pieces are flushed to the medium once, after the last.
  KtWriteBehind behind(device);
  writer.Write(device, {firstBlock, size_, map_ ? &*map_ : nullptr, mapPath_}, *data);
  // The data's end, where the last checks of a compressed file are made; and nothing more.
  if (!data->Next().empty()) {
    throw kt_error(kt::kFailedReadFile);  // grew since measured
  }
  behind.Complete();
}
