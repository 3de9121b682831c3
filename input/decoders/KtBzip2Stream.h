#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "KtByteSource.h"
#include "KtInputStream.h"

// The data of a bzip2 file: every stream of it in turn (as `cat a.bz2 b.bz2` or a parallel
// bzip2 makes), each block and stream checked against its CRC. Anything after the last stream
// that is not a stream is corrupt data. The source must outlive the stream.
class KtBzip2Stream : public KtInputStream {
 public:
  // Raises KtInputError when this build has no bzip2 decoder.
  explicit KtBzip2Stream(KtByteSource& source);
  ~KtBzip2Stream() override;

  size_t Read(uint8_t* data, size_t size) override;

 private:
  struct State;  // the decoder's
  std::unique_ptr<State> state_;
};
