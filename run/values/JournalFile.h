#pragma once

#include <functional>
#include <string>

// The file the card values journal is kept in, shared by the cards of a run and by every other
// run using it at the same time: each use opens it, holds its lock for the whole step (flock on
// Linux, LockFileEx on Windows) and closes it, so that the next free row is found and taken by
// one card at a time, whichever process it belongs to. A line appended is on the disk (fsync;
// and the folder's entry, when the step created the file) before the lock is released. One
// implementation per platform.
class JournalFile {
 public:
  explicit JournalFile(std::string path) : path_(std::move(path)) {}

  const std::string& Path() const { return path_; }

  // Under the exclusive lock: the file's text (created empty when missing) goes to `decide`,
  // which returns the line to append ("" for none, or raises, which appends nothing). Raises
  // std::runtime_error with one line when the file cannot be opened, read or written.
  void Update(const std::function<std::string(const std::string& text)>& decide) const;

  // The file's text as it is now, read under a shared lock; "" when it does not exist.
  std::string Read() const;

 private:
  std::string path_;
};
