// simcard: a card reader with a card that misbehaves on request, as a FUSE file system. It serves
// MOUNTPOINT/card, which the tests attach to a loop device, and MOUNTPOINT/stats, the counters.
// Every file is opened for direct I/O, so each read and write of the card reaches this program
// instead of the kernel's page cache. Requests are served one at a time, as a card does.
#define FUSE_USE_VERSION 35

#include <fuse.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "SimCardOptions.h"
#include "SimulatedMedium.h"

namespace {

constexpr const char* kCardPath = "/card";
constexpr const char* kStatsPath = "/stats";

SimulatedMedium& Medium() {
  return *static_cast<SimulatedMedium*>(fuse_get_context()->private_data);
}

bool Is(const char* path, const char* name) { return std::strcmp(path, name) == 0; }

void* Init(fuse_conn_info* /*connection*/, fuse_config* config) {
  config->direct_io = 1;
  config->kernel_cache = 0;
  config->attr_timeout = 0;
  config->entry_timeout = 0;
  config->negative_timeout = 0;
  config->use_ino = 0;
  return fuse_get_context()->private_data;
}

int GetAttr(const char* path, struct stat* info, fuse_file_info* /*file*/) {
  std::memset(info, 0, sizeof(*info));
  if (Is(path, "/")) {
    info->st_mode = S_IFDIR | 0755;
    info->st_nlink = 2;
  } else if (Is(path, kCardPath)) {
    info->st_mode = S_IFREG | 0600;
    info->st_nlink = 1;
    info->st_size = static_cast<off_t>(Medium().Capacity());
  } else if (Is(path, kStatsPath)) {
    info->st_mode = S_IFREG | 0600;
    info->st_nlink = 1;
    info->st_size = static_cast<off_t>(Medium().Stats().size());
  } else {
    return -ENOENT;
  }
  return 0;
}

int ReadDir(const char* path, void* entries, fuse_fill_dir_t fill, off_t /*offset*/,
            fuse_file_info* /*file*/, fuse_readdir_flags /*flags*/) {
  if (!Is(path, "/")) {
    return -ENOENT;
  }
  for (const char* name : {".", "..", kCardPath + 1, kStatsPath + 1}) {
    fill(entries, name, nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  }
  return 0;
}

int Open(const char* path, fuse_file_info* file) {
  if (!Is(path, kCardPath) && !Is(path, kStatsPath)) {
    return -ENOENT;
  }
  file->direct_io = 1;
  file->keep_cache = 0;
  return 0;
}

int Read(const char* path, char* buffer, size_t size, off_t offset, fuse_file_info* /*file*/) {
  if (Is(path, kStatsPath)) {
    const std::string text = Medium().Stats();
    if (static_cast<uint64_t>(offset) >= text.size()) {
      return 0;
    }
    const size_t count = std::min(size, text.size() - static_cast<size_t>(offset));
    std::memcpy(buffer, text.data() + offset, count);
    return static_cast<int>(count);
  }
  return static_cast<int>(Medium().Read(buffer, size, static_cast<uint64_t>(offset)));
}

int Write(const char* path, const char* buffer, size_t size, off_t offset,
          fuse_file_info* /*file*/) {
  if (Is(path, kStatsPath)) {
    Medium().ResetCounters();
    return static_cast<int>(size);
  }
  return static_cast<int>(Medium().Write(buffer, size, static_cast<uint64_t>(offset)));
}

// Only the stats file may be truncated (a shell's "echo > stats" does so): it resets the counters.
int Truncate(const char* path, off_t size, fuse_file_info* /*file*/) {
  if (Is(path, kStatsPath)) {
    Medium().ResetCounters();
    return 0;
  }
  return Is(path, kCardPath) && static_cast<uint64_t>(size) == Medium().Capacity() ? 0 : -EPERM;
}

int Sync(const char* path, int /*dataOnly*/, fuse_file_info* /*file*/) {
  return Is(path, kCardPath) ? Medium().Sync() : 0;
}

fuse_operations Operations() {
  fuse_operations operations{};
  operations.init = Init;
  operations.getattr = GetAttr;
  operations.readdir = ReadDir;
  operations.open = Open;
  operations.read = Read;
  operations.write = Write;
  operations.truncate = Truncate;
  operations.fsync = Sync;
  return operations;
}

}  // namespace

int main(int argc, char* argv[]) {
  SimCardOptions options;
  std::unique_ptr<SimulatedMedium> medium;
  try {
    options = ParseSimCardOptions(std::vector<std::string>(argv + 1, argv + argc));
    medium = std::make_unique<SimulatedMedium>(options);
  } catch (const std::invalid_argument& error) {
    std::cerr << "simcard: " << error.what() << "\n" << kSimCardUsage;
    return 2;
  } catch (const std::exception& error) {
    std::cerr << "simcard: " << error.what() << "\n";
    return 1;
  }
  // In the foreground, one request at a time. libfuse unmounts on SIGTERM, SIGINT and SIGHUP.
  std::vector<std::string> words = {argv[0], "-f", "-s", "-o", "fsname=simcard,subtype=simcard"};
  if (options.debug) {
    words.emplace_back("-d");
  }
  words.push_back(options.mountPoint);
  std::vector<char*> fuseArguments;
  for (std::string& word : words) {
    fuseArguments.push_back(word.data());
  }
  const fuse_operations operations = Operations();
  return fuse_main(static_cast<int>(fuseArguments.size()), fuseArguments.data(), &operations,
                   medium.get());
}
