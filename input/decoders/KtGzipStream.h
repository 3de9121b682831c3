#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "KtByteSource.h"
#include "KtInputStream.h"

// The data of a gzip file, every member of it in turn (as `cat a.gz b.gz` makes), each checked
// against its CRC-32 and length. Zero bytes after the last member (padding up to a block) are
// ignored; anything else there is corrupt data. The source must outlive the stream.
class KtGzipStream : public KtInputStream {
 public:
  // Raises KtInputError when this build has no gzip decoder.
  explicit KtGzipStream(KtByteSource& source);
  ~KtGzipStream() override;

  size_t Read(uint8_t* data, size_t size) override;

 private:
  struct State;  // the decoder's
  std::unique_ptr<State> state_;
};
