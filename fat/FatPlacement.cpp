#include "FatPlacement.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <set>
#include <stdexcept>

#include "CKtByteArray.h"
#include "FatFileTexts.h"
#include "FatNames.h"
#include "FatSectorImages.h"
#include "KtLittleEndian.h"

namespace fat_placement {
namespace {

using fat_names::DirectoryEntry;
using fat_names::EntryName;
using fat_names::ShortName;

constexpr uint32_t kEntryBytes = 32;
constexpr uint32_t kMostFolderEntries = 65536;
constexpr uint8_t kFolderAttribute = 0x10;
constexpr uint8_t kArchiveAttribute = 0x20;
constexpr uint32_t kFirstCluster = 2;
constexpr uint64_t kMostFileBytes = 0xFFFFFFFF;

// A file or folder of the volume's tree; node 0 is the root folder.
struct Node {
  std::string name;
  std::u16string key;
  std::string path;
  const FatFile* file = nullptr;  // a file's bytes; for a folder, the file that made it
  bool folder = false;
  std::size_t parent = 0;
  std::vector<std::size_t> children;
  EntryName entryName;
  uint32_t entries = 0;  // a folder's entries, its long-name entries included
  uint32_t firstCluster = 0;
  uint32_t clusters = 0;
};

std::string Line(const FatFile& file, const std::string& reason) {
  std::string line = fat_text::kCannotPut;
  line.replace(line.find("%s"), 2, file.source);
  line.replace(line.find("%s"), 2, file.path);
  return line + reason;
}

std::string Fill(const char* format, const std::string& value) {
  std::string text = format;
  text.replace(text.find("%s"), 2, value);
  return text;
}

std::vector<std::string> Split(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (;;) {
    const std::size_t slash = path.find('/', from);
    parts.push_back(path.substr(from, slash - from));
    if (slash == std::string::npos) {
      return parts;
    }
    from = slash + 1;
  }
}

class Tree {
 public:
  explicit Tree(const std::vector<FatFile>& files) {
    nodes_.emplace_back();
    nodes_[0].folder = true;
    for (const FatFile& file : files) {
      Add(file);
    }
  }

  std::vector<Node>& Nodes() { return nodes_; }

 private:
  void Add(const FatFile& file) {
    const std::vector<std::string> parts = Split(file.path);
    for (const std::string& part : parts) {
      if (const std::optional<std::string> refusal = fat_names::Refusal(part)) {
        throw std::runtime_error(Line(file, *refusal));
      }
    }
    if (file.bytes.size() > kMostFileBytes) {
      throw std::runtime_error(Line(file, fat_text::kFileTooLarge));
    }
    std::size_t at = 0;
    std::string path;
    for (std::size_t index = 0; index < parts.size(); ++index) {
      const bool last = index + 1 == parts.size();
      path += (index == 0 ? "" : "/") + parts[index];
      const std::optional<std::size_t> found = Find(at, parts[index]);
      if (found) {
        const Node& node = nodes_[*found];
        if (last) {
          if (node.folder) {
            throw std::runtime_error(Line(file, fat_text::kFolderThere));
          }
          const std::string reason = Fill(fat_text::kPutTwice, node.path);
          throw std::runtime_error(Line(file, Fill(reason.c_str(), node.file->source)));
        }
        if (!node.folder) {
          const std::string reason = Fill(fat_text::kFileNotFolder, node.path);
          throw std::runtime_error(Line(file, Fill(reason.c_str(), node.file->source)));
        }
        at = *found;
        continue;
      }
      Node node;
      node.name = parts[index];
      node.key = fat_names::CompareKey(node.name);
      node.path = path;
      node.file = &file;
      node.folder = !last;
      node.parent = at;
      nodes_.push_back(std::move(node));
      nodes_[at].children.push_back(nodes_.size() - 1);
      at = nodes_.size() - 1;
    }
  }

  std::optional<std::size_t> Find(std::size_t folder, const std::string& name) const {
    const std::u16string key = fat_names::CompareKey(name);
    for (const std::size_t child : nodes_[folder].children) {
      if (nodes_[child].key == key) {
        return child;
      }
    }
    return std::nullopt;
  }

  std::vector<Node> nodes_;
};

// Short names for a folder's entries: the names that are short names keep theirs, then the
// others get theirs with a numeric tail, so that no tail takes a name given as it stands.
void NameChildren(std::vector<Node>& nodes, Node& folder) {
  std::set<ShortName> taken;
  std::vector<std::size_t> pending;
  for (const std::size_t child : folder.children) {
    if (const std::optional<EntryName> plain = fat_names::AsShortName(nodes[child].name)) {
      if (taken.insert(plain->shortName).second) {
        nodes[child].entryName = *plain;
        continue;
      }
    }
    pending.push_back(child);
  }
  for (const std::size_t child : pending) {
    nodes[child].entryName = fat_names::Generated(
        nodes[child].name, [&taken](const ShortName& name) { return taken.count(name) != 0; });
    taken.insert(nodes[child].entryName.shortName);
  }
}

uint32_t LongNameEntryCount(const Node& node) {
  return node.entryName.longName
             ? static_cast<uint32_t>((fat_names::Utf16(node.name).size() + 12) / 13)
             : 0;
}

DirectoryEntry MakeEntry(const ShortName& name, uint8_t attribute, uint8_t caseBits,
                         uint32_t cluster, uint32_t size, const FatTimestamp& stamp) {
  DirectoryEntry entry{};
  std::copy(name.begin(), name.end(), entry.begin());
  entry[11] = attribute;
  entry[12] = caseBits;
  entry[13] = stamp.hundredths;
  le::Put16(entry.data() + 14, stamp.time);
  le::Put16(entry.data() + 16, stamp.date);
  le::Put16(entry.data() + 18, stamp.date);
  le::Put16(entry.data() + 20, static_cast<uint16_t>(cluster >> 16));
  le::Put16(entry.data() + 22, stamp.time);
  le::Put16(entry.data() + 24, stamp.date);
  le::Put16(entry.data() + 26, static_cast<uint16_t>(cluster & 0xFFFF));
  le::Put32(entry.data() + 28, size);
  return entry;
}

ShortName Dots(std::size_t count) {
  ShortName name;
  name.fill(' ');
  std::fill_n(name.begin(), count, '.');
  return name;
}

// Appends entries to a folder's image, noting where each one's times lie.
class FolderImage {
 public:
  FolderImage(std::vector<uint8_t>& bytes, TimeFields& times, uint64_t used)
      : bytes_(bytes), times_(times), at_(used) {}

  void Put(const DirectoryEntry& entry, bool timed) {
    std::copy(entry.begin(), entry.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at_));
    if (timed) {
      times_.emplace_back(at_ + 13, at_ + 20);
      times_.emplace_back(at_ + 22, at_ + 26);
    }
    at_ += kEntryBytes;
  }

 private:
  std::vector<uint8_t>& bytes_;
  TimeFields& times_;
  uint64_t at_;
};

void PutChildren(const std::vector<Node>& nodes, const Node& folder, const FatTimestamp& stamp,
                 FolderImage& image) {
  for (const std::size_t child : folder.children) {
    const Node& node = nodes[child];
    const EntryName& name = node.entryName;
    if (name.longName) {
      for (const DirectoryEntry& entry : fat_names::LongNameEntries(
               fat_names::Utf16(node.name), fat_names::Checksum(name.shortName))) {
        image.Put(entry, false);
      }
    }
    const uint32_t size = node.folder ? 0 : static_cast<uint32_t>(node.file->bytes.size());
    image.Put(MakeEntry(name.shortName, node.folder ? kFolderAttribute : kArchiveAttribute,
                        name.caseBits, node.firstCluster, size, stamp),
              true);
  }
}

// One FAT copy's entries from 0 to the last one set, in whole blocks.
class FatTable {
 public:
  FatTable(const FatVolumeParameters& volume) : volume_(volume) {
    CKtByteArray header(volume.bytesPerBlock);
    fat_images::WriteFatHeader(volume.type, header);
    bytes_.assign(header.Data(), header.Data() + header.GetSize());
  }

  void Chain(uint32_t first, uint32_t count) {
    for (uint32_t cluster = first; cluster < first + count; ++cluster) {
      Set(cluster, cluster + 1 < first + count ? cluster + 1 : EndOfChain());
    }
  }

  void Set(uint32_t cluster, uint32_t value) {
    const uint64_t end = volume_.type == FatType::kFat12   ? cluster * 3ull / 2 + 2
                         : volume_.type == FatType::kFat16 ? cluster * 2ull + 2
                                                           : cluster * 4ull + 4;
    if (end > bytes_.size()) {
      const uint64_t block = volume_.bytesPerBlock;
      bytes_.resize((end + block - 1) / block * block, 0);
    }
    uint8_t* at = bytes_.data();
    switch (volume_.type) {
      case FatType::kFat12: {
        const std::size_t offset = cluster * 3ull / 2;
        const uint16_t old = le::Get16(at + offset);
        le::Put16(at + offset, static_cast<uint16_t>(
                                   cluster % 2 == 0 ? (old & 0xF000) | (value & 0x0FFF)
                                                    : (old & 0x000F) | ((value & 0x0FFF) << 4)));
        break;
      }
      case FatType::kFat16:
        le::Put16(at + cluster * 2ull, static_cast<uint16_t>(value));
        break;
      case FatType::kFat32:
        le::Put32(at + cluster * 4ull, value & 0x0FFFFFFF);
        break;
    }
  }

  std::vector<uint8_t>& Bytes() { return bytes_; }

 private:
  uint32_t EndOfChain() const {
    return volume_.type == FatType::kFat12   ? 0xFFF
           : volume_.type == FatType::kFat16 ? 0xFFFF
                                             : 0x0FFFFFFF;
  }

  const FatVolumeParameters& volume_;
  std::vector<uint8_t> bytes_;
};

uint32_t ClusterBytes(const FatVolumeParameters& volume) {
  return volume.sectorsPerCluster * volume.bytesPerBlock;
}

uint32_t ClustersFor(uint64_t bytes, uint32_t clusterBytes) {
  return static_cast<uint32_t>((bytes + clusterBytes - 1) / clusterBytes);
}

}  // namespace

std::vector<uint8_t> RunImage(const FatPlacedRun& run, uint32_t blockSize) {
  if (run.fileBytes == nullptr) {
    return run.image;
  }
  std::vector<uint8_t> image(static_cast<std::size_t>(run.blocks) * blockSize, 0);
  std::copy(run.fileBytes->begin(), run.fileBytes->end(), image.begin());
  return image;
}

uint32_t DataStart(const FatVolumeParameters& volume) {
  return volume.RootDirStart() + (volume.type == FatType::kFat32 ? 0 : volume.rootDirSectors);
}

uint32_t DataClusters(const FatVolumeParameters& volume) {
  const uint32_t start = DataStart(volume);
  const uint32_t inData = volume.partitionBlocks > start
                              ? (volume.partitionBlocks - start) / volume.sectorsPerCluster
                              : 0;
  // Entries 0 and 1 of the FAT are no clusters.
  const uint32_t bits = volume.type == FatType::kFat12   ? 12
                        : volume.type == FatType::kFat16 ? 16
                                                         : 32;
  const uint64_t inFat = static_cast<uint64_t>(volume.fatSize) * volume.bytesPerBlock * 8 / bits;
  return static_cast<uint32_t>(std::min<uint64_t>(inData, inFat > 2 ? inFat - 2 : 0));
}

FatPlacement Place(const FatVolumeParameters& volume, const uint8_t* labelEntry,
                   const std::vector<FatFile>& files, FatTimestamp stamp) {
  Tree tree(files);
  std::vector<Node>& nodes = tree.Nodes();
  const bool fat32 = volume.type == FatType::kFat32;
  const uint32_t clusterBytes = ClusterBytes(volume);

  // Names, then the size of every folder and file in clusters.
  for (Node& node : nodes) {
    if (node.folder) {
      NameChildren(nodes, node);
    }
  }
  for (std::size_t index = 0; index < nodes.size(); ++index) {
    Node& node = nodes[index];
    if (!node.folder) {
      node.clusters = ClustersFor(node.file->bytes.size(), clusterBytes);
      continue;
    }
    // A full folder is told on the file whose entry does not fit.
    const uint32_t most = index == 0 && !fat32 ? volume.rootEntries : kMostFolderEntries;
    node.entries = index == 0 ? 1 : 2;  // the volume label; "." and ".."
    for (const std::size_t child : node.children) {
      node.entries += 1 + LongNameEntryCount(nodes[child]);
      if (node.entries <= most) {
        continue;
      }
      if (most == kMostFolderEntries) {
        throw std::runtime_error(Line(*nodes[child].file, fat_text::kFolderFull));
      }
      char reason[80];
      std::snprintf(reason, sizeof reason, fat_text::kRootFull, most);
      throw std::runtime_error(Line(*nodes[child].file, reason));
    }
    node.clusters =
        index == 0 && !fat32 ? 0 : ClustersFor(node.entries * kEntryBytes, clusterBytes);
  }

  // Clusters from the first free one on: the FAT32 root folder's further clusters first, then
  // each folder and file as its path made it.
  const uint32_t lastCluster = kFirstCluster + DataClusters(volume) - 1;
  uint32_t next = fat32 ? kFirstCluster + 1 : kFirstCluster;
  FatTable fat(volume);
  for (std::size_t index = 0; index < nodes.size(); ++index) {
    Node& node = nodes[index];
    const uint32_t first = index == 0 && fat32 ? kFirstCluster : next;
    const uint32_t added = index == 0 && fat32 ? node.clusters - 1 : node.clusters;
    if (node.clusters == 0) {
      continue;
    }
    if (uint64_t{next} + added - 1 > lastCluster && added != 0) {
      char reason[120];
      const uint64_t free = uint64_t{DataClusters(volume) - (fat32 ? 1 : 0)} * clusterBytes;
      std::snprintf(reason, sizeof reason, fat_text::kNoRoom,
                    static_cast<unsigned long long>(free));
      throw std::runtime_error(Line(index == 0 ? files.front() : *node.file, reason));
    }
    node.firstCluster = first;
    next += added;
    if (index == 0 && fat32 && added != 0) {
      fat.Set(kFirstCluster, kFirstCluster + 1);
      fat.Chain(kFirstCluster + 1, added);
    } else if (index != 0) {
      fat.Chain(first, node.clusters);
    }
  }

  FatPlacement placement;
  placement.fatLead = std::move(fat.Bytes());
  const uint32_t blockSize = volume.bytesPerBlock;
  const uint32_t dataStart = DataStart(volume);
  const auto blockOf = [&](uint32_t cluster) {
    return dataStart + (cluster - kFirstCluster) * volume.sectorsPerCluster;
  };

  for (std::size_t index = 0; index < nodes.size(); ++index) {
    const Node& node = nodes[index];
    if (!node.folder) {
      if (node.clusters == 0) {
        continue;
      }
      FatPlacedRun run;
      run.path = node.path;
      run.firstCluster = node.firstCluster;
      run.firstBlock = blockOf(node.firstCluster);
      run.blocks = node.clusters * volume.sectorsPerCluster;
      run.fileBytes = &node.file->bytes;
      placement.runs.push_back(std::move(run));
      continue;
    }
    std::vector<uint8_t> image;
    TimeFields times;
    if (index == 0) {
      const uint64_t rootBytes = fat32 ? uint64_t{node.clusters} * clusterBytes
                                       : uint64_t{volume.rootDirSectors} * blockSize;
      image.assign(static_cast<std::size_t>(rootBytes), 0);
      std::copy_n(labelEntry, kEntryBytes, image.begin());
    } else {
      image.assign(static_cast<std::size_t>(node.clusters) * clusterBytes, 0);
    }
    FolderImage entries(image, times, index == 0 ? kEntryBytes : 0);
    if (index != 0) {
      const uint32_t parentCluster = node.parent == 0 ? 0 : nodes[node.parent].firstCluster;
      entries.Put(MakeEntry(Dots(1), kFolderAttribute, 0, node.firstCluster, 0, stamp), true);
      entries.Put(MakeEntry(Dots(2), kFolderAttribute, 0, parentCluster, 0, stamp), true);
    }
    PutChildren(nodes, node, stamp, entries);
    if (index != 0) {
      FatPlacedRun run;
      run.path = node.path + "/";
      run.folder = true;
      run.firstCluster = node.firstCluster;
      run.firstBlock = blockOf(node.firstCluster);
      run.blocks = node.clusters * volume.sectorsPerCluster;
      run.image = std::move(image);
      run.timeFields = std::move(times);
      placement.runs.push_back(std::move(run));
      continue;
    }
    // The root folder: the blocks of the formatted area, and a FAT32 root folder's further
    // clusters behind them.
    const std::size_t formatted = static_cast<std::size_t>(volume.rootDirSectors) * blockSize;
    placement.root.assign(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(formatted));
    if (image.size() > formatted) {
      FatPlacedRun run;
      run.path = "/";
      run.folder = true;
      run.firstCluster = kFirstCluster + 1;
      run.firstBlock = blockOf(kFirstCluster + 1);
      run.blocks = (node.clusters - 1) * volume.sectorsPerCluster;
      run.image.assign(image.begin() + static_cast<std::ptrdiff_t>(formatted), image.end());
      for (const auto& [from, to] : times) {
        if (from >= formatted) {
          run.timeFields.emplace_back(from - formatted, to - formatted);
        }
      }
      placement.runs.push_back(std::move(run));
    }
    for (const auto& [from, to] : times) {
      if (from < formatted) {
        placement.rootTimeFields.emplace_back(from, to);
      }
    }
  }
  std::sort(
      placement.runs.begin(), placement.runs.end(),
      [](const FatPlacedRun& a, const FatPlacedRun& b) { return a.firstBlock < b.firstBlock; });
  return placement;
}

}  // namespace fat_placement
