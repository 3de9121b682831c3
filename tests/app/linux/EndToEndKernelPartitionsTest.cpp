// After a run that wrote a new partition table to a block device, the kernel lists exactly the
// table's partitions (first sector and size of each, nothing else), so that /dev/loopNpK exist
// for mount, fsck or dd. Loop devices attached with and without partition scanning: without,
// the kernel refuses to re-read the table; with, a kernel without the MBR parser reads none.
#ifdef __linux__

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "EndToEndFixture.h"
#include "LoopDevice.h"

namespace {

struct Listed {
  int number;
  uint64_t start;
  uint64_t size;
  bool operator==(const Listed&) const = default;
};

void PrintTo(const Listed& entry, std::ostream* out) {
  *out << "{" << entry.number << ", " << entry.start << ", " << entry.size << "}";
}

uint64_t ReadNumber(const std::filesystem::path& file) {
  std::ifstream in(file);
  uint64_t value = 0;
  in >> value;
  return value;
}

// The kernel's partitions of /dev/loopN, from /sys/block/loopN/loopNpK/{partition,start,size}.
std::vector<Listed> KernelList(const std::string& device) {
  const std::filesystem::path disk =
      "/sys/block/" + std::filesystem::path(device).filename().string();
  std::vector<Listed> list;
  for (const auto& entry : std::filesystem::directory_iterator(disk)) {
    if (std::filesystem::exists(entry.path() / "partition")) {
      list.push_back({static_cast<int>(ReadNumber(entry.path() / "partition")),
                      ReadNumber(entry.path() / "start"), ReadNumber(entry.path() / "size")});
    }
  }
  std::sort(list.begin(), list.end(),
            [](const Listed& a, const Listed& b) { return a.number < b.number; });
  return list;
}

// The table on the card as sfdisk reads it, in the kernel's terms.
std::vector<Listed> TableOf(const std::string& image) {
  std::vector<Listed> list;
  for (const e2e::TableEntry& entry : e2e::ReadTable(image)) {
    list.push_back({entry.number, entry.start, entry.size});
  }
  return list;
}

TEST_F(EndToEndTest, KernelListsTheNewTableAfterARun) {
  if (const std::string why = LoopDevice::Unavailable(); !why.empty()) {
    GTEST_SKIP() << why;
  }
  const std::string firmware = Firmware("fw.sb", 300000);
  const std::string extra = e2e::MakeExt3(Path("extra.img"), 2, "extra");
  struct Case {
    const char* name;
    const char* cardSize;
    std::vector<std::string> options;
    size_t entries;  // in the new table
    bool update;     // an in-place update follows
  };
  const Case runs[] = {
      {"full layout", "64M", {"-f", firmware}, 3, true},
      {"with an extra image", "64M", {"-a", "-f", firmware, "-e", extra}, 3, false},
      {"two FAT partitions", "256M", {"-a", "-f", firmware, "-p", "64"}, 4, false},
      {"an entry of type 0", "256M", {"-a", "-kestal", "-x", "16", "-f", firmware}, 3, false},
  };
  for (const bool scan : {false, true}) {
    for (const Case& run : runs) {
      SCOPED_TRACE(std::string(run.name) + (scan ? ", partition scanning" : ", no scanning"));
      const std::string card = Path("card.img");
      std::filesystem::remove(card);
      ASSERT_EQ(
          0, RunTool("truncate -s " + std::string(run.cardSize) + " " + ShellQuote(card)).status);
      LoopDevice loop(card, LoopDevice::Access::kReadWrite, false, scan);
      // A stale entry from an earlier table, which the new one does not hold (and none that
      // an earlier user of the loop device left: without scanning they outlive a detach).
      RunTool("partx -d " + loop.Path());
      ASSERT_EQ(0, RunTool("addpart " + loop.Path() + " 4 100000 20000").status);
      std::vector<std::string> options = run.options;
      options.insert(options.end(), {"-d", loop.Path()});
      const CommandResult layout = e2e::RunCardPrep(options);
      ASSERT_EQ(0, layout.status) << layout.output;
      const std::vector<Listed> table = TableOf(card);
      EXPECT_EQ(run.entries, table.size());
      EXPECT_EQ(table, KernelList(loop.Path()));

      // An in-place update leaves the table, and the kernel's list, as they are.
      const std::vector<std::string> update = {"-f", Firmware("fw2.sb", 200000, 2), "-d",
                                               loop.Path()};
      if (run.update) {
        const CommandResult updated = e2e::RunCardPrep(update);
        ASSERT_EQ(0, updated.status) << updated.output;
        EXPECT_EQ(table, TableOf(card));
        EXPECT_EQ(table, KernelList(loop.Path()));
      }
      RunTool("partx -d " + loop.Path());  // for the next user of the loop device
    }
  }
}

}  // namespace

#endif  // __linux__
