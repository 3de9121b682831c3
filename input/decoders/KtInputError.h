#pragma once

#include <stdexcept>
#include <string>

// An input file that cannot be used as it is: missing or of the wrong kind, corrupt, truncated,
// compressed in a way this build cannot read, or a block map that does not describe it. Its
// text is the one line the run ends with: the file's name, then what is wrong
// ("rootfs.ext4.xz: xz data is corrupt").
class KtInputError : public std::runtime_error {
 public:
  KtInputError(const std::string& file, const std::string& what)
      : std::runtime_error(file + ": " + what) {}
};
