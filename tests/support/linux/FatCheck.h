#pragma once

// fsck.fat -n on a file holding one FAT volume, its report sorted into what the volumes written
// here earn on purpose and everything else. Accepted are fsck.fat's banner and closing lines, the
// volume label entry as written ("Volume label '<label>' stored in root directory is not
// valid." with "  Auto-removing label."; the label is lower case and padded with zero bytes) and
// the free cluster count left unknown in FAT32's FSInfo sector ("Free cluster summary
// uninitialized (should be N)"); the caller checks that the latter comes on FAT32 only.

#include <string>
#include <vector>

struct FsckFatReport {
  int status = -1;
  std::string output;
  std::vector<std::string> unexpected;  // lines beyond the accepted ones
  bool labelComplaint = false;
  std::string freeCountComplaint;  // the whole line; empty when fsck.fat did not say it
  std::string summary;             // "<file>: N files, U/C clusters"; empty when missing
};

FsckFatReport CheckFatFile(const std::string& volume, const std::string& label);
