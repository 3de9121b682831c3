#pragma once

// The built program running in the background, its standard output in a file, for tests that
// signal it while it writes to a simulated card.

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "EndToEndTools.h"
#include "SimulatedCard.h"
#include "SpawnedProgram.h"

// The program running in the background, its standard output in a file, for signals.
class BackgroundRun {
 public:
  BackgroundRun(const std::vector<std::string>& options, const std::string& output)
      : output_(output) {
    std::vector<std::string> words{CARDPREP_BINARY};
    words.insert(words.end(), options.begin(), options.end());
    pid_ = SpawnProgram(std::move(words), output, false);
  }
  BackgroundRun(const BackgroundRun&) = delete;
  BackgroundRun& operator=(const BackgroundRun&) = delete;
  ~BackgroundRun() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
  }

  bool Started() const { return pid_ > 0; }
  std::string Output() const {
    const std::vector<uint8_t> bytes = e2e::ReadFile(output_);
    return {bytes.begin(), bytes.end()};
  }
  // Waits until the card has taken this many bytes (the program's output goes to a file,
  // which it sees only at its end); false when time ran out first.
  static bool WaitForWrites(const SimulatedCard& card, uint64_t bytes, std::chrono::seconds limit) {
    const std::chrono::steady_clock::time_point end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (card.Counters().bytesWritten >= bytes) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  void Signal(int number) const { ::kill(pid_, number); }
  // The exit status (-1 when killed by a signal).
  int Wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  std::string output_;
  pid_t pid_ = -1;
};
