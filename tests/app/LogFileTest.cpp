#include "LogFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "TempDir.h"

namespace {

std::string Contents(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The cards of a run append their records from threads of their own through one log file:
// every line arrives whole, none is lost, and what the file held before stays in front.
TEST(LogFile, LinesAppendedFromManyThreadsAtOnceAreEachWholeAndPresent) {
  const TempDir dir;
  const std::string path = dir.File("cards.log");
  {
    std::ofstream earlier(path, std::ios::binary);
    earlier << "an earlier run\n";
  }
  constexpr int kThreads = 8;
  constexpr int kLinesEach = 50;
  std::set<std::string> expected;
  {
    LogFile log(path);
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; ++thread) {
      threads.emplace_back([&log, thread] {
        for (int line = 0; line < kLinesEach; ++line) {
          // Long enough that a torn or interleaved write would show inside a line.
          log.Append("card " + std::to_string(thread) + " line " + std::to_string(line) + " " +
                     std::string(300, static_cast<char>('a' + thread)) + "\n");
        }
      });
    }
    for (std::thread& thread : threads) {
      thread.join();
    }
    for (int thread = 0; thread < kThreads; ++thread) {
      for (int line = 0; line < kLinesEach; ++line) {
        expected.insert("card " + std::to_string(thread) + " line " + std::to_string(line) + " " +
                        std::string(300, static_cast<char>('a' + thread)));
      }
    }
  }
  std::istringstream lines(Contents(path));
  std::string line;
  ASSERT_TRUE(std::getline(lines, line));
  EXPECT_EQ("an earlier run", line);
  std::multiset<std::string> found;
  while (std::getline(lines, line)) {
    found.insert(line);
  }
  EXPECT_EQ(std::multiset<std::string>(expected.begin(), expected.end()), found);
}

// Two runs that name the same log file each append; neither cuts what the other wrote.
TEST(LogFile, TwoLogsOnOneFileBothAppend) {
  const TempDir dir;
  const std::string path = dir.File("cards.log");
  LogFile first(path);
  LogFile second(path);
  first.Append("one\n");
  second.Append("two\n");
  first.Append("three\n");
  EXPECT_EQ("one\ntwo\nthree\n", Contents(path));
}

TEST(LogFile, AFileThatCannotBeOpenedIsRefusedWithOneLineNamingIt) {
  const TempDir dir;
  const std::string path = dir.File("missing") + "/cards.log";
  try {
    LogFile log(path);
    FAIL() << "opened";
  } catch (const std::runtime_error& error) {
    const std::string line = error.what();
    EXPECT_EQ(0u, line.rfind("cannot open the log file " + path + ": ", 0)) << line;
    EXPECT_EQ(std::string::npos, line.find('\n')) << line;
  }
}

}  // namespace
