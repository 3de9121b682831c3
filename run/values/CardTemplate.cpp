#include "CardTemplate.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "RunTexts.h"

namespace {

[[noreturn]] void Refuse(const std::string& source, std::size_t line, const char* why) {
  char where[64];
  std::snprintf(where, sizeof where, run_text::kValuesLine, line);
  throw std::runtime_error(source + where + why);
}

}  // namespace

CardTemplate::CardTemplate(std::string_view text, std::string source) : source_(std::move(source)) {
  std::size_t line = 1;
  std::string literal;
  std::size_t at = 0;
  while (at < text.size()) {
    const char c = text[at];
    const bool doubled = at + 1 < text.size() && text[at + 1] == c;
    if ((c == '{' || c == '}') && doubled) {
      literal += c;
      at += 2;
      continue;
    }
    if (c == '}') {
      Refuse(source_, line, run_text::kTemplateLoneBrace);
    }
    if (c != '{') {
      line += c == '\n' ? 1 : 0;
      literal += c;
      ++at;
      continue;
    }
    const std::size_t close = text.find_first_of("}\n{", at + 1);
    if (close == std::string_view::npos || text[close] != '}') {
      Refuse(source_, line, run_text::kTemplateOpenBrace);
    }
    if (!literal.empty()) {
      pieces_.push_back({std::move(literal), false});
      literal.clear();
    }
    std::string name(text.substr(at + 1, close - at - 1));
    if (std::find(names_.begin(), names_.end(), name) == names_.end()) {
      names_.push_back(name);
    }
    pieces_.push_back({std::move(name), true});
    at = close + 1;
  }
  if (!literal.empty()) {
    pieces_.push_back({std::move(literal), false});
  }
}

std::string CardTemplate::Render(
    const std::function<std::string(const std::string&)>& value) const {
  std::string text;
  for (const Piece& piece : pieces_) {
    text += piece.isName ? value(piece.text) : piece.text;
  }
  return text;
}
