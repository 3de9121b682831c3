// Several processes taking rows from one journal at the same time, as runs on several stations
// do: each row is taken once, by one of them.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "CardValues.h"
#include "TempDir.h"
#include "ValuesJournal.h"

namespace {

constexpr std::size_t kRows = 60;
constexpr int kProcesses = 4;
constexpr int kRounds = 10;

std::string Rows() {
  std::string csv = "serial\n";
  for (std::size_t row = 1; row <= kRows; ++row) {
    csv += std::to_string(1000 + row) + "\n";
  }
  return csv;
}

// In a child: takes rows until none is left; exits with how many it took (255 on any other
// failure).
[[noreturn]] void TakeAll(const std::string& csv, const std::string& journal, int process) {
  int taken = 0;
  try {
    CardValues values(CardValuesTable::Parse(csv, "u.csv"), "u.csv", {}, journal);
    const CardValues::Card card{1, "process" + std::to_string(process), "", "", ""};
    while (true) {
      values.Take(card);
      ++taken;
    }
  } catch (const std::runtime_error& error) {
    _exit(std::string(error.what()).rfind("no row of", 0) == 0 ? taken : 255);
  } catch (...) {
  }
  _exit(255);
}

TEST(CardValuesProcesses, EachRowIsTakenOnceByOneProcess) {
  const std::string csv = Rows();
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    TempDir dir;
    const std::string journal = dir.File("u.csv.used");
    std::vector<pid_t> children;
    for (int process = 0; process < kProcesses; ++process) {
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        TakeAll(csv, journal, process);
      }
      children.push_back(child);
    }
    std::size_t taken = 0;
    for (const pid_t child : children) {
      int status = 0;
      ASSERT_EQ(child, ::waitpid(child, &status, 0));
      ASSERT_TRUE(WIFEXITED(status));
      ASSERT_NE(255, WEXITSTATUS(status));
      taken += static_cast<std::size_t>(WEXITSTATUS(status));
    }
    EXPECT_EQ(kRows, taken);
    // Parse refuses a row taken twice; every row is there.
    FILE* file = std::fopen(journal.c_str(), "rb");
    ASSERT_NE(nullptr, file);
    std::string text(1 << 20, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), file));
    std::fclose(file);
    const std::vector<JournalRow> rows = values_journal::Parse(text, journal);
    ASSERT_EQ(kRows, rows.size());
    std::vector<bool> seen(kRows + 1, false);
    for (const JournalRow& row : rows) {
      ASSERT_LE(row.row, kRows);
      seen[row.row] = true;
    }
    EXPECT_EQ(std::vector<bool>(kRows, true), std::vector<bool>(seen.begin() + 1, seen.end()));
  }
}

}  // namespace
