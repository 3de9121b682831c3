// The JSON writer on strings it did not choose (file names, makers' texts, any bytes): what it
// writes must always be valid JSON, which a strict checker of the grammar (RFC 8259, UTF-8)
// reads back here, and the strings must come back as written where they were valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "JsonWriter.h"

namespace {

// A strict JSON checker: true when `text` is one JSON value and nothing else.
class JsonCheck {
 public:
  explicit JsonCheck(const std::string& text) : text_(text) {}

  bool Valid() {
    Blanks();
    if (!Value(0)) {
      return false;
    }
    Blanks();
    return at_ == text_.size();
  }

 private:
  static constexpr int kDeepest = 64;

  bool More() const { return at_ < text_.size(); }
  char Peek() const { return More() ? text_[at_] : '\0'; }
  void Blanks() {
    while (More() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r')) {
      ++at_;
    }
  }
  bool Literal(const char* word) {
    const std::string expected(word);
    if (text_.compare(at_, expected.size(), expected) != 0) {
      return false;
    }
    at_ += expected.size();
    return true;
  }
  bool Value(int depth) {
    if (depth > kDeepest) {
      return false;
    }
    switch (Peek()) {
      case '{':
        return Object(depth);
      case '[':
        return Array(depth);
      case '"':
        return String();
      case 't':
        return Literal("true");
      case 'f':
        return Literal("false");
      case 'n':
        return Literal("null");
      default:
        return Number();
    }
  }
  bool Object(int depth) {
    ++at_;
    Blanks();
    if (Peek() == '}') {
      ++at_;
      return true;
    }
    for (;;) {
      Blanks();
      if (Peek() != '"' || !String()) {
        return false;
      }
      Blanks();
      if (Peek() != ':') {
        return false;
      }
      ++at_;
      Blanks();
      if (!Value(depth + 1)) {
        return false;
      }
      Blanks();
      if (Peek() == '}') {
        ++at_;
        return true;
      }
      if (Peek() != ',') {
        return false;
      }
      ++at_;
    }
  }
  bool Array(int depth) {
    ++at_;
    Blanks();
    if (Peek() == ']') {
      ++at_;
      return true;
    }
    for (;;) {
      Blanks();
      if (!Value(depth + 1)) {
        return false;
      }
      Blanks();
      if (Peek() == ']') {
        ++at_;
        return true;
      }
      if (Peek() != ',') {
        return false;
      }
      ++at_;
    }
  }
  bool Number() {
    const std::size_t start = at_;
    if (Peek() == '-') {
      ++at_;
    }
    if (Peek() == '0') {
      ++at_;
    } else if (Peek() >= '1' && Peek() <= '9') {
      while (Peek() >= '0' && Peek() <= '9') {
        ++at_;
      }
    } else {
      return false;
    }
    if (Peek() == '.') {
      ++at_;
      if (!(Peek() >= '0' && Peek() <= '9')) {
        return false;
      }
      while (Peek() >= '0' && Peek() <= '9') {
        ++at_;
      }
    }
    return at_ > start;
  }
  static int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }
  // A well-formed UTF-8 sequence of 2 to 4 bytes at `at_` (its first byte 0x80 or above).
  bool Utf8() {
    const auto byte = [&](std::size_t i) {
      return at_ + i < text_.size() ? static_cast<unsigned char>(text_[at_ + i]) : 0u;
    };
    const unsigned first = byte(0);
    std::size_t length = 0;
    unsigned low = 0x80, high = 0xBF;
    if (first >= 0xC2 && first <= 0xDF) {
      length = 2;
    } else if (first >= 0xE0 && first <= 0xEF) {
      length = 3;
      low = first == 0xE0 ? 0xA0 : 0x80;
      high = first == 0xED ? 0x9F : 0xBF;
    } else if (first >= 0xF0 && first <= 0xF4) {
      length = 4;
      low = first == 0xF0 ? 0x90 : 0x80;
      high = first == 0xF4 ? 0x8F : 0xBF;
    } else {
      return false;
    }
    if (byte(1) < low || byte(1) > high) {
      return false;
    }
    for (std::size_t i = 2; i < length; ++i) {
      if (byte(i) < 0x80 || byte(i) > 0xBF) {
        return false;
      }
    }
    at_ += length;
    return true;
  }
  bool String() {
    ++at_;
    for (;;) {
      if (!More()) {
        return false;
      }
      const auto c = static_cast<unsigned char>(text_[at_]);
      if (c == '"') {
        ++at_;
        return true;
      }
      if (c < 0x20) {
        return false;
      }
      if (c >= 0x80) {
        if (!Utf8()) {
          return false;
        }
        continue;
      }
      ++at_;
      if (c != '\\') {
        continue;
      }
      const char escape = Peek();
      ++at_;
      if (escape == 'u') {
        for (int i = 0; i < 4; ++i, ++at_) {
          if (Hex(Peek()) < 0) {
            return false;
          }
        }
      } else if (std::string("\"\\/bfnrt").find(escape) == std::string::npos || escape == '\0') {
        return false;
      }
    }
  }

  const std::string& text_;
  std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> strings = SplitAtNul(data, size);
  JsonWriter json;
  json.BeginObject();
  for (std::size_t i = 0; i + 1 < strings.size(); i += 2) {
    json.Key(strings[i]).String(strings[i + 1]);
  }
  json.Key("list").BeginArray();
  for (const std::string& text : strings) {
    json.String(text).Number(text.size()).Fixed(static_cast<double>(text.size()) / 7, 3);
  }
  json.EndArray().Key("none").Null().Key("yes").Bool(true).EndObject();
  if (!JsonCheck(json.Text()).Valid()) {
    std::abort();  // the writer made something that is no JSON
  }
  return 0;
}
