// The JSON writer on strings it did not choose (file names, makers' texts, any bytes): what it
// writes must always be valid JSON, which a strict checker of the grammar (RFC 8259, UTF-8)
// reads back here, and every string must come back as given: well-formed UTF-8 as it stands,
// each other byte as the character of its value (U+0080 to U+00FF), as the manual page says.
// The checker is written apart from the writer on purpose: it must not reuse the code it checks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "JsonWriter.h"

namespace {

// The length of the well-formed UTF-8 sequence of 2 to 4 bytes at `at` (its first byte 0x80 or
// above), or 0 where none starts there.
std::size_t Utf8Length(const std::string& text, std::size_t at) {
  const auto byte = [&](std::size_t i) {
    return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0u;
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
    return 0;
  }
  if (byte(1) < low || byte(1) > high) {
    return 0;
  }
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) {
      return 0;
    }
  }
  return length;
}

void AppendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// What a string given to the writer must read back as.
std::string ReadBack(const std::string& given) {
  std::string text;
  for (std::size_t at = 0; at < given.size();) {
    const auto c = static_cast<unsigned char>(given[at]);
    const std::size_t length = c >= 0x80 ? Utf8Length(given, at) : 1;
    if (length == 0) {
      AppendUtf8(text, c);
      ++at;
    } else {
      text.append(given, at, length);
      at += length;
    }
  }
  return text;
}

// A strict JSON checker: true when `text` is one JSON value and nothing else.
class JsonCheck {
 public:
  explicit JsonCheck(const std::string& text) : text_(text) {}

  // The strings read, keys and values, in the order they stand.
  const std::vector<std::string>& Strings() const { return strings_; }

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
  // An object's members or an array's elements, from its opening bracket to `close`.
  template <typename Item>
  bool Items(char close, Item item) {
    ++at_;
    Blanks();
    if (Peek() == close) {
      ++at_;
      return true;
    }
    for (;;) {
      Blanks();
      if (!item()) {
        return false;
      }
      Blanks();
      if (Peek() == close) {
        ++at_;
        return true;
      }
      if (Peek() != ',') {
        return false;
      }
      ++at_;
    }
  }
  bool Member(int depth) {
    if (Peek() != '"' || !String()) {
      return false;
    }
    Blanks();
    if (Peek() != ':') {
      return false;
    }
    ++at_;
    Blanks();
    return Value(depth + 1);
  }
  bool Object(int depth) {
    return Items('}', [&] { return Member(depth); });
  }
  bool Array(int depth) {
    return Items(']', [&] { return Value(depth + 1); });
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
  // Four hex digits at `at_`, or -1.
  long Hex4() {
    long code = 0;
    for (int i = 0; i < 4; ++i, ++at_) {
      const int digit = Hex(Peek());
      if (digit < 0) {
        return -1;
      }
      code = code * 16 + digit;
    }
    return code;
  }
  // A string, its text decoded into strings_.
  bool String() {
    ++at_;
    std::string decoded;
    for (;;) {
      if (!More()) {
        return false;
      }
      const auto c = static_cast<unsigned char>(text_[at_]);
      if (c == '"') {
        ++at_;
        strings_.push_back(decoded);
        return true;
      }
      if (c < 0x20) {
        return false;
      }
      if (c >= 0x80) {
        const std::size_t length = Utf8Length(text_, at_);
        if (length == 0) {
          return false;
        }
        decoded.append(text_, at_, length);
        at_ += length;
        continue;
      }
      ++at_;
      if (c != '\\') {
        decoded += static_cast<char>(c);
        continue;
      }
      const char escape = Peek();
      ++at_;
      if (escape == 'u') {
        long code = Hex4();
        if (code >= 0xDC00 && code <= 0xDFFF) {
          return false;  // half a pair: no character
        }
        if (code >= 0xD800 && code <= 0xDBFF) {
          if (!Literal("\\u")) {
            return false;
          }
          const long low = Hex4();
          if (low < 0xDC00 || low > 0xDFFF) {
            return false;
          }
          code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        if (code < 0) {
          return false;
        }
        AppendUtf8(decoded, static_cast<uint32_t>(code));
      } else {
        static const std::string kEscapes = "\"\\/bfnrt";
        static const std::string kMeanings = "\"\\/\b\f\n\r\t";
        const std::size_t which = escape == '\0' ? std::string::npos : kEscapes.find(escape);
        if (which == std::string::npos) {
          return false;
        }
        decoded += kMeanings[which];
      }
    }
  }

  const std::string& text_;
  std::size_t at_ = 0;
  std::vector<std::string> strings_;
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
  JsonCheck check(json.Text());
  if (!check.Valid()) {
    std::abort();  // the writer made something that is no JSON
  }
  std::vector<std::string> expected;
  for (std::size_t i = 0; i + 1 < strings.size(); i += 2) {
    expected.push_back(ReadBack(strings[i]));
    expected.push_back(ReadBack(strings[i + 1]));
  }
  expected.emplace_back("list");
  for (const std::string& text : strings) {
    expected.push_back(ReadBack(text));
  }
  expected.insert(expected.end(), {"none", "yes"});
  if (check.Strings() != expected) {
    std::abort();  // a string did not come back as given
  }
  return 0;
}
