#pragma once

#include <memory>
#include <string>

// The file -log appends its records to: opened once for appending (created if missing, never
// cut), each line written whole with one write and made durable before Append returns, so that
// runs appending at the same time and a crash never tear or lose a line written before. One
// implementation per platform.
class LogFile {
 public:
  // Raises std::runtime_error with the one line that says why the file cannot be opened.
  explicit LogFile(const std::string& path);
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;
  ~LogFile();

  // Appends `line` (ending in a newline); raises std::runtime_error when it is not on the disk.
  void Append(const std::string& line);

 private:
  struct Handle;
  std::string path_;
  std::unique_ptr<Handle> handle_;
};
