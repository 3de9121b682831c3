/*
 * Merges the output of several cards' runs into one stream, with a board of progress lines kept at
 * the bottom of a terminal. Text gathers per card until a line end comes; without a line writer,
 * the finished line is written where the board stood and the board is drawn again below it. The
 * public calls change this state under one mutex, while the private helpers take no lock and
 * expect it held. A shown board leaves the cursor at the start of the line below it, and the
 * cursor movements count from there.
 */
#include "CardConsole.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

// The terminal's controls: the cursor up or down n lines, the rest of a line or of the screen
// erased.
std::string Up(std::size_t lines) { return "\x1b[" + std::to_string(lines) + "A"; }
std::string Down(std::size_t lines) { return "\x1b[" + std::to_string(lines) + "B"; }
constexpr char kEraseLine[] = "\x1b[K";
constexpr char kEraseBelow[] = "\x1b[J";

}  // namespace

CardConsole::CardConsole(std::vector<std::string> names, bool terminal, Writer write)
    : CardConsole(std::move(names), terminal, std::move(write), nullptr) {}

// The sizes come from names_, as the parameter has been moved from by then; this relies on names_
// being declared before them.
CardConsole::CardConsole(std::vector<std::string> names, bool terminal, Writer write,
                         LineWriter lines)
    : names_(std::move(names)),
      terminal_(terminal),
      write_(std::move(write)),
      lines_(std::move(lines)),
      pending_(names_.size()),
      progress_(names_.size()) {}

CardConsole::Writer CardConsole::Stdout() {
  return [](std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  };
}

// Counts with the current heading, so heading_ may change only after EraseBoard: three cards take
// 3 lines, 4 with a heading.
std::size_t CardConsole::BoardLines() const { return names_.size() + (heading_.empty() ? 0 : 1); }

void CardConsole::EraseBoard() {
  if (boardShown_) {
    write_(Up(BoardLines()) + "\r" + kEraseBelow);
    boardShown_ = false;
  }
}

void CardConsole::DrawBoard() {
  if (!terminal_ ||
      (heading_.empty() && std::all_of(progress_.begin(), progress_.end(),
                                       [](const std::string& line) { return line.empty(); }))) {
    return;
  }
  std::string board;
  if (!heading_.empty()) {
    board += heading_ + kEraseLine + "\n";
  }
  for (std::size_t card = 0; card < names_.size(); ++card) {
    board += names_[card] + ": " + progress_[card] + kEraseLine + "\n";
  }
  write_(board);
  boardShown_ = true;
}

void CardConsole::WriteLine(std::size_t card, const std::string& line) {
  if (lines_) {
    lines_(card, std::string_view(line).substr(0, line.size() - (line.back() == '\n' ? 1 : 0)));
    return;
  }
  EraseBoard();
  write_(names_[card] + ": " + line);
  DrawBoard();
}

void CardConsole::Text(std::size_t card, std::string_view text) {
  const std::lock_guard<std::mutex> lock(mutex_);
  std::string& pending = pending_[card];
  pending.append(text);
  std::size_t end = 0;
  // One piece may end several lines: with "a" pending, "b\nc\nd" writes "ab" and "c" and keeps
  // "d".
  while ((end = pending.find('\n')) != std::string::npos) {
    WriteLine(card, pending.substr(0, end + 1));
    pending.erase(0, end + 1);
  }
}

void CardConsole::Progress(std::size_t card, std::string_view line, bool complete) {
  if (!terminal_) {
    return;
  }
  const std::lock_guard<std::mutex> lock(mutex_);
  if (complete) {
    // The rate the write ended with stays in view, as a line of the card's own.
    progress_[card].clear();
    WriteLine(card, std::string(line) + "\n");
    return;
  }
  progress_[card] = line;
  if (!boardShown_) {
    DrawBoard();
    return;
  }
  // Counted from below the board, so a heading makes no difference: of three cards, card 0 is 3
  // lines up and card 2 is 1. Moving down keeps the column, hence the final "\r".
  const std::size_t below = names_.size() - card;
  write_(Up(below) + "\r" + names_[card] + ": " + progress_[card] + kEraseLine + Down(below) +
         "\r");
}

void CardConsole::ClearProgress(std::size_t card) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (progress_[card].empty()) {
    return;
  }
  progress_[card].clear();
  EraseBoard();
  DrawBoard();
}

void CardConsole::Heading(std::string_view line) {
  if (!terminal_) {
    return;
  }
  const std::lock_guard<std::mutex> lock(mutex_);
  EraseBoard();
  heading_ = line;
  DrawBoard();
}

void CardConsole::Line(std::string_view text) {
  const std::lock_guard<std::mutex> lock(mutex_);
  EraseBoard();
  // Written as given, so the text must bring its own line end for the board to start on a fresh
  // line.
  write_(text);
  DrawBoard();
}

void CardConsole::Finish() {
  const std::lock_guard<std::mutex> lock(mutex_);
  EraseBoard();
  // Emptied before the leftovers are written, so that the DrawBoard inside WriteLine finds nothing
  // to show.
  std::fill(progress_.begin(), progress_.end(), std::string());
  heading_.clear();
  for (std::size_t card = 0; card < names_.size(); ++card) {
    if (!pending_[card].empty()) {
      WriteLine(card, pending_[card] + "\n");
      pending_[card].clear();
    }
  }
}
