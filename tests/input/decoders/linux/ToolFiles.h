#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "TempDir.h"

// Input files made as a user makes them: from known bytes, with the real compression tools, in
// a temporary directory. The directory holds from the start:
//   a      700 KiB that compress badly (so a compressed file spans several reads) then well,
//   b      300 KiB of another pattern,
//   ab     both in turn,
//   empty  nothing.
class ToolFiles {
 public:
  ToolFiles();

  // The path of a file in the directory.
  std::string Path(const std::string& name) const { return dir_.File(name); }
  std::vector<uint8_t> Bytes(const std::string& name) const;
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) const;

  // Runs a shell line in the directory ("gzip -c a > f"); a failing line fails the test there
  // and raises, so that nothing runs on a file that was not made.
  void Run(const std::string& line) const;

 private:
  TempDir dir_;
};
