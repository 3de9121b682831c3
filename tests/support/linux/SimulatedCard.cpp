#include "SimulatedCard.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "RunTool.h"
#include "SpawnedProgram.h"
#include "SystemFiles.h"

extern char** environ;

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using std::chrono::steady_clock;

// FUSE hands simcard at most 1 MiB (256 pages) of a request at a time, and the loop device
// takes requests of up to 1280 KiB: one of those came to simcard in two pieces, and when the
// second failed the loop device took the first piece's short write as the whole request done
// (a write that touched a bad range was reported written). A request of at most 512 KiB spans
// at most 129 pages, whatever its alignment, and so reaches simcard whole.
constexpr uint32_t kLargestRequestKiB = 512;

// The simcard program of this build; empty where the build made none (no libfuse3).
#ifdef CARDPREP_SIMCARD
constexpr char kSimcardProgram[] = CARDPREP_SIMCARD;
#else
constexpr char kSimcardProgram[] = "";
#endif

std::string Range(const SimulatedCardOptions::Range& range) {
  return std::to_string(range.start) + "+" + std::to_string(range.length);
}

std::vector<std::string> ProgramArguments(const SimulatedCardOptions& options,
                                          const std::string& backingFile,
                                          const std::string& mountPoint) {
  std::vector<std::string> words = {"simcard", "--capacity", std::to_string(options.capacity),
                                    "--backing", backingFile};
  const auto add = [&words](const char* option, uint64_t value) {
    words.emplace_back(option);
    words.push_back(std::to_string(value));
  };
  if (options.realSize != 0) {
    add("--real-size", options.realSize);
  }
  if (options.readRate != 0) {
    add("--read-rate", options.readRate);
  }
  if (options.writeRate != 0) {
    add("--write-rate", options.writeRate);
  }
  if (options.removeAfter) {
    add("--remove-after", *options.removeAfter);
  }
  if (!options.removedError.empty()) {
    words.emplace_back("--removed-error");
    words.push_back(options.removedError);
  }
  for (const auto& range : options.badRanges) {
    words.emplace_back("--bad");
    words.push_back(Range(range));
  }
  for (const auto& range : options.droppedWrites) {
    words.emplace_back("--drop");
    words.push_back(Range(range));
  }
  for (const auto& range : options.unreadable) {
    words.emplace_back("--unreadable");
    words.push_back(Range(range));
  }
  words.push_back(mountPoint);
  return words;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::string SimulatedCard::Unavailable() {
  if (kSimcardProgram[0] == '\0') {
    return "the simulated card program (simcard) was not built: libfuse3 was not found";
  }
  if (::geteuid() != 0) {
    return "a simulated card needs root (FUSE mount and loop devices)";
  }
  const int fuse = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (fuse < 0) {
    return "the kernel offers no FUSE (/dev/fuse cannot be opened)";
  }
  ::close(fuse);
  if (!HaveTool("fusermount3")) {
    return "fusermount3 is not installed (Debian package fuse3)";
  }
  return LoopDevice::Unavailable();
}

SimulatedCard::SimulatedCard(const SimulatedCardOptions& options)
    : mountPoint_(dir_.File("mount")),
      backingFile_(options.backingFile.empty() ? dir_.File("card.bin") : options.backingFile),
      log_(dir_.File("simcard.log")) {
  try {
    Start(options);
    WaitForMount();
    loop_ = std::make_unique<LoopDevice>(CardFile());
    loop_->CapRequestSize(kLargestRequestKiB);
  } catch (...) {
    Stop();
    throw;
  }
}

SimulatedCard::~SimulatedCard() { Stop(); }

std::string SimulatedCard::CardFile() const { return mountPoint_ + "/card"; }

void SimulatedCard::Start(const SimulatedCardOptions& options) {
  if (kSimcardProgram[0] == '\0') {
    throw std::runtime_error(Unavailable());
  }
  std::filesystem::create_directory(mountPoint_);
  std::vector<std::string> words = ProgramArguments(options, backingFile_, mountPoint_);
  words.front() = kSimcardProgram;  // argv[0] as the path it is started from
  const pid_t pid = SpawnProgram(std::move(words), log_, true);
  if (pid < 0) {
    throw std::runtime_error(std::string("cannot start ") + kSimcardProgram);
  }
  pid_ = pid;
}

void SimulatedCard::WaitForMount() {
  const auto deadline = steady_clock::now() + seconds(20);
  while (!IsMounted(mountPoint_)) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error("simcard ended before its card was mounted: " + ReadText(log_));
    }
    if (steady_clock::now() > deadline) {
      throw std::runtime_error("simcard did not mount its card within 20 s: " + ReadText(log_));
    }
    std::this_thread::sleep_for(milliseconds(10));
  }
}

// Detaches the loop device, unmounts (the program then ends by itself), and makes sure: the
// program is told to end, then killed, and a mount left behind is detached lazily.
void SimulatedCard::Stop() {
  loop_.reset();
  const bool unmounted =
      IsMounted(mountPoint_) && RunTool("fusermount3 -u " + ShellQuote(mountPoint_)).status == 0;
  if (pid_ > 0) {
    const auto waitUntil = [this](steady_clock::time_point deadline) {
      int status = 0;
      while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (steady_clock::now() > deadline) {
          return false;
        }
        std::this_thread::sleep_for(milliseconds(10));
      }
      return true;
    };
    if (!waitUntil(steady_clock::now() + seconds(unmounted ? 5 : 0))) {
      ::kill(pid_, SIGTERM);
      if (!waitUntil(steady_clock::now() + seconds(5))) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
      }
    }
    pid_ = -1;
  }
  if (IsMounted(mountPoint_)) {
    ::umount2(mountPoint_.c_str(), MNT_DETACH);
  }
}

SimulatedCardCounters SimulatedCard::Counters() const {
  std::istringstream text(ReadText(mountPoint_ + "/stats"));
  SimulatedCardCounters counters;
  std::string name;
  uint64_t value = 0;
  while (text >> name >> value) {
    if (name == "read") {
      counters.bytesRead = value;
    } else if (name == "written") {
      counters.bytesWritten = value;
    } else if (name == "failed") {
      counters.failedRequests = value;
    } else if (name == "removed") {
      counters.removed = value != 0;
    }
  }
  return counters;
}

void SimulatedCard::ResetCounters() const {
  std::ofstream out(mountPoint_ + "/stats");
  out << "reset\n";
}
