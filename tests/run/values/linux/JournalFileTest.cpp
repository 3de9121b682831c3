// The journal file on a disk that fills while a line is appended: the line is taken back whole,
// so that the journal stays readable for every later run.
#include "JournalFile.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "TempDir.h"

namespace {

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// In a child whose files may not grow past `limit` bytes (a disk that is full there): appends
// `line`; exits 0 when the append was refused with the journal's line, 1 when it was not.
[[noreturn]] void AppendPast(const std::string& path, rlim_t limit, const std::string& line) {
  std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of ending the process
  const rlimit size{limit, limit};
  ::setrlimit(RLIMIT_FSIZE, &size);
  try {
    JournalFile(path).Update([&](const std::string&) { return line; });
  } catch (const std::runtime_error& error) {
    _exit(std::string(error.what()).rfind("cannot write the card values journal", 0) == 0 ? 0 : 2);
  }
  _exit(1);
}

TEST(JournalFile, ALineThatDoesNotFitIsTakenBackWhole) {
  const TempDir dir;
  const std::string path = dir.File("u.csv.used");
  const std::string before = "taken\t1\t2027-01-02T10:00:00Z\t1\tcard.img\t\t\t\n";
  JournalFile(path).Update([&](const std::string&) { return before; });
  const std::string next = "taken\t2\t2027-01-02T10:00:05Z\t2\tcard.img\t\t\t\n";
  for (const std::size_t room : {std::size_t{0}, std::size_t{5}, next.size() - 1}) {
    SCOPED_TRACE(room);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      AppendPast(path, static_cast<rlim_t>(before.size() + room), next);
    }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status)) << "the append was not refused with the journal's line";
    EXPECT_EQ(before, Contents(path)) << "a torn line is left behind";
  }
}

}  // namespace
