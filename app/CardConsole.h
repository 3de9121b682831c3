#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// The standard output of a run on several cards at once. Every line of a card's run is
// prefixed with the card's name and ": " and written whole, so that the cards' lines never mix
// within a line. On a terminal each card has a progress line at the bottom, updated in place
// (a finished write's last progress stays in view as an ordinary line); elsewhere (a file, a
// pipe) no progress is shown, only the lines.
class CardConsole {
 public:
  // Where the text goes: standard output, or a test's own.
  using Writer = std::function<void(std::string_view text)>;

  // Where each whole line of a card goes instead, when its name is not to prefix it (the
  // station's JSON events): the card's place and the line without its end.
  using LineWriter = std::function<void(std::size_t card, std::string_view line)>;

  CardConsole(std::vector<std::string> names, bool terminal, Writer write);
  CardConsole(std::vector<std::string> names, bool terminal, Writer write, LineWriter lines);
  CardConsole(const CardConsole&) = delete;
  CardConsole& operator=(const CardConsole&) = delete;

  // Text of card `card`'s run: whole lines or pieces of one; a line is written when its end
  // comes.
  void Text(std::size_t card, std::string_view text);
  // The card's progress line (terminal only); `complete` ends the write it shows.
  void Progress(std::size_t card, std::string_view line, bool complete);
  void ClearProgress(std::size_t card);
  // A line kept above the cards' progress lines (terminal only), such as the counts of a
  // session; "" for none.
  void Heading(std::string_view line);
  // A line of the run's own (the summary), without a prefix.
  void Line(std::string_view text);
  // The cards are done: what is left of a line without its end is written, and the progress
  // lines are taken away.
  void Finish();

  // Standard output, flushed after each write.
  static Writer Stdout();

 private:
  void WriteLine(std::size_t card, const std::string& line);
  void EraseBoard();
  void DrawBoard();
  std::size_t BoardLines() const;

  const std::vector<std::string> names_;
  const bool terminal_;
  Writer write_;
  LineWriter lines_;
  std::string heading_;
  std::mutex mutex_;
  std::vector<std::string> pending_;   // per card: a line whose end has not come yet
  std::vector<std::string> progress_;  // per card: its progress line ("" for none)
  bool boardShown_ = false;            // the progress lines are on the screen, below the rest
};
