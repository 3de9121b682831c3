#pragma once

#include <string>

// A card as the user named it (with -d, or one word of -cards), classified once where the
// command line is read: a path (a block device or a card image file) or a drive letter,
// upper-cased. Nothing asks the file system here; what the path names on it is the card
// opener's to find out (KtCardOpener::Identify).
class KtCardName {
 public:
  // No card named: neither a path nor a letter.
  KtCardName() = default;
  // `typed`: the argument as given. A path when drive_naming::IsPath says so, otherwise its
  // first character is the drive letter ("g", "G" and "g:" all name G); "" names nothing.
  explicit KtCardName(std::string typed);

  bool IsPath() const { return !path_.empty(); }
  // The drive letter, upper-cased ('\0' for a path); judged by the front end (A to Z).
  char Letter() const { return letter_; }
  // The path as given ("" for a drive letter).
  const std::string& Path() const { return path_; }
  // The name a run shows and records: the path as given, or the letter alone ("G"); "" for
  // no name.
  std::string Text() const { return IsPath() || letter_ == '\0' ? path_ : std::string(1, letter_); }

  bool operator==(const KtCardName&) const = default;

 private:
  std::string path_;
  char letter_ = '\0';
};
