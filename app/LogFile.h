#pragma once

#include <memory>
#include <mutex>
#include <string>

// The file -log appends its records to: opened once for appending (created if missing, never
// cut), each line written whole at the file's end as one locked step and made durable before
// Append returns, so that the cards of one run appending from their threads, other runs
// appending at the same time and a crash never tear or lose a line written before. One
// implementation per platform.
class LogFile {
 public:
  // Raises std::runtime_error with the one line that says why the file cannot be opened.
  explicit LogFile(const std::string& path);
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;
  ~LogFile();

  // Appends `line` (ending in a newline); raises std::runtime_error when it is not on the disk.
  // Safe to call from several threads at once.
  void Append(const std::string& line);

 private:
  struct Handle;
  std::string path_;
  std::unique_ptr<Handle> handle_;
  // One line at a time from this process: the platform keeps other processes' lines apart.
  std::mutex mutex_;
};
