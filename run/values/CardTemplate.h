#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// A file given to each card with the card's own values in it: every {name} in its text is
// replaced by the value of that name (a column of the card values, or a built-in such as
// {card_serial}); "{{" stands for a literal '{' and "}}" for a literal '}'. The text is kept
// byte for byte around the names.
class CardTemplate {
 public:
  // Raises std::runtime_error with one line naming `source` where a '{' is not closed on its
  // line or a '}' stands alone.
  CardTemplate(std::string_view text, std::string source);

  // The names the template uses, each once, in the order they first appear.
  const std::vector<std::string>& Names() const { return names_; }
  const std::string& Source() const { return source_; }

  // The text with each name replaced by `value(name)`.
  std::string Render(const std::function<std::string(const std::string&)>& value) const;

 private:
  struct Piece {
    std::string text;  // literal text, or the name
    bool isName = false;
  };
  std::vector<Piece> pieces_;
  std::vector<std::string> names_;
  std::string source_;
};
