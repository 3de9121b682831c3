/*
 * Runs fsck.fat in its no-write mode and sorts the output line by line: known lines are skipped or
 * kept in a field of their own, the rest lands in unexpected. The exit status is passed on
 * unjudged, so a caller has to look at it as well as at the lines.
 */
#include "FatCheck.h"

#include <sstream>

#include "RunTool.h"

FsckFatReport CheckFatFile(const std::string& volume, const std::string& label) {
  const CommandResult fsck = RunTool("fsck.fat -n " + ShellQuote(volume));
  FsckFatReport report;
  report.status = fsck.status;
  report.output = fsck.output;
  std::istringstream lines(fsck.output);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line.rfind("fsck.fat ", 0) == 0 || line == "  Auto-removing label." ||
        line == "Leaving filesystem unchanged.") {
      continue;
    }
    if (line == "Volume label '" + label + "' stored in root directory is not valid.") {
      report.labelComplaint = true;
    } else if (line.rfind("Free cluster summary uninitialized (should be ", 0) == 0) {
      report.freeCountComplaint = line;
    } else if (line.rfind(volume + ": ", 0) == 0 && line.find(" files, ") != std::string::npos) {
      // For volume /tmp/a this takes a line such as "/tmp/a: 3 files, 5/100 clusters".
      report.summary = line;
    } else {
      report.unexpected.push_back(line);
    }
  }
  return report;
}
