/*
 * Joins the platform's list of disks with the uses the system makes of them, matching the two by
 * device number. Read fetches both and Complete does the rest without touching the system: it
 * files the uses of a disk, derives its refusal from them, and sorts once all refusals are known.
 */
#include "KtDiskList.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <utility>

#include "KtDeviceTexts.h"
#include "KtStorageSystem.h"

namespace {

// The cast matters: std::isdigit and std::isalpha are undefined for a negative char.
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
bool IsLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

// A name cut into runs of digits, runs of letters, and single other characters.
std::vector<std::string_view> Runs(const std::string& name) {
  // "sda10" gives "sda" and "10". The runs are views into the name, which must outlive them.
  std::vector<std::string_view> runs;
  std::size_t begin = 0;
  while (begin < name.size()) {
    std::size_t end = begin + 1;
    if (IsDigit(name[begin]) || IsLetter(name[begin])) {
      const bool digit = IsDigit(name[begin]);
      while (end < name.size() && (digit ? IsDigit(name[end]) : IsLetter(name[end]))) {
        ++end;
      }
    }
    runs.emplace_back(name.data() + begin, end - begin);
    begin = end;
  }
  return runs;
}

void AddUse(KtListedDisk& disk, const KtDiskUse& use) {
  // The first system use stays, so the order of the uses decides which one the refusal names.
  if (use.system && !disk.systemUse) {
    disk.systemUse = use;
  }
  if (use.kind != KtDiskUse::Kind::kMount) {
    return;
  }
  for (KtListedDisk::Partition& partition : disk.partitions) {
    if (partition.path == use.device) {
      std::vector<std::string>& points = partition.mountPoints;
      // The platform may have listed this mount point already, so it is added only once.
      if (std::find(points.begin(), points.end(), use.place) == points.end()) {
        points.push_back(use.place);
      }
      return;
    }
  }
  disk.otherMounts.push_back(use);
}

}  // namespace

std::vector<KtListedDisk> KtDiskList::Read(KtStorageSystem& system) {
  std::vector<KtListedDisk> disks = system.ListDisks();
  return Complete(std::move(disks), system.DiskUses());
}

std::vector<KtListedDisk> KtDiskList::Complete(std::vector<KtListedDisk> disks,
                                               const std::vector<KtDiskUse>& uses) {
  for (KtListedDisk& disk : disks) {
    for (const KtDiskUse& use : uses) {
      if (use.deviceNumber == disk.deviceNumber) {
        AddUse(disk, use);
      }
    }
    // Must follow the loop above, since RefusalOf looks at systemUse.
    disk.refusal = RefusalOf(disk);
  }
  std::stable_sort(disks.begin(), disks.end(), [](const KtListedDisk& a, const KtListedDisk& b) {
    if (a.refusal.empty() != b.refusal.empty()) {
      return a.refusal.empty();
    }
    return NameBefore(a.path, b.path);
  });
  return disks;
}

std::string KtDiskList::RefusalOf(const KtListedDisk& disk) {
  // Tested before the traits, so a removable disk the system runs from is refused too.
  if (disk.systemUse) {
    return kt::text::SystemDiskRefused(disk.path, *disk.systemUse);
  }
  if (!disk.traits.IsCardLike()) {
    return kt::text::FixedDiskRefused(disk.path, disk.traits);
  }
  return {};
}

bool KtDiskList::NameBefore(const std::string& a, const std::string& b) {
  const std::vector<std::string_view> runsA = Runs(a);
  const std::vector<std::string_view> runsB = Runs(b);
  for (std::size_t i = 0; i < runsA.size() && i < runsB.size(); ++i) {
    std::string_view x = runsA[i];
    std::string_view y = runsB[i];
    if (x == y) {
      continue;
    }
    const bool digits = IsDigit(x.front()) && IsDigit(y.front());
    const bool letters = IsLetter(x.front()) && IsLetter(y.front());
    // Leading zeros go, but one digit stays: "007" becomes "7" and "00" becomes "0". Without them,
    // a longer run is a larger number.
    if (digits) {
      while (x.size() > 1 && x.front() == '0') x.remove_prefix(1);
      while (y.size() > 1 && y.front() == '0') y.remove_prefix(1);
    }
    // Numbers by value, and letter runs of one kind as the kernel counts disk names (sdz,
    // sdaa): the shorter run first.
    const bool sameKind = letters && x.front() == y.front();
    // "sdz" comes before "sdaa" as 3 letters against 4, and "2" before "10". "nvme" and "sda"
    // begin differently, so they go by the alphabet.
    if ((digits || sameKind) && x.size() != y.size()) {
      return x.size() < y.size();
    }
    if (x != y) {
      return x < y;
    }
  }
  // All shared runs are equal, so the name that ends first leads: "sda" before "sda1".
  return runsA.size() < runsB.size();
}
