/*
 * Reads the kernel's mount table into mounts with their device numbers. Read only fetches the
 * text, and Parse splits it line by line; a file that cannot be opened gives an empty list.
 */
#include "KtMountTable.h"

#include <sys/mount.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <fstream>
#include <sstream>

std::string KtMountTable::DecodeEscapes(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    // A backslash without three octal digits after it is kept as it stands.
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string digits = field.substr(i + 1, 3);
      if (digits.find_first_not_of("01234567") == std::string::npos) {
        out.push_back(static_cast<char>(std::stoi(digits, nullptr, 8)));
        // With the loop's own step this passes all four characters: "a\040b" becomes "a b".
        i += 3;
        continue;
      }
    }
    out.push_back(field[i]);
  }
  return out;
}

std::vector<KtMountTable::Mount> KtMountTable::Parse(const std::string& text) {
  std::vector<Mount> mounts;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // id parent major:minor root mount-point options [optional fields...] - type source super
    std::istringstream fields(line);
    std::string id, parent, numbers, root, mountPoint, word;
    if (!(fields >> id >> parent >> numbers >> root >> mountPoint)) {
      continue;
    }
    unsigned int major = 0;
    unsigned int minor = 0;
    if (std::sscanf(numbers.c_str(), "%u:%u", &major, &minor) != 2) {
      continue;
    }
    std::string type, source;
    // The number of optional fields varies, so the source can only be found by looking for the
    // lone "-".
    while (fields >> word && word != "-") {
    }
    fields >> type >> source;
    // Decoding waits until the line is split, or a blank in a path would cut its field in two.
    mounts.push_back(
        Mount{makedev(major, minor), DecodeEscapes(source), DecodeEscapes(mountPoint)});
  }
  return mounts;
}

std::vector<KtMountTable::Mount> KtMountTable::Read() {
  std::ifstream in("/proc/self/mountinfo");
  std::stringstream text;
  text << in.rdbuf();
  return Parse(text.str());
}

bool KtMountTable::Unmount(const std::string& mountPoint) {
  return ::umount2(mountPoint.c_str(), 0) == 0;
}
