#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Builds one JSON text: objects, arrays, strings (escaped), unsigned numbers, true, false and
// null, with the commas in place. Keys are given before each member of an object.
class JsonWriter {
 public:
  JsonWriter& BeginObject();
  JsonWriter& EndObject();
  JsonWriter& BeginArray();
  JsonWriter& EndArray();
  JsonWriter& Key(const std::string& name);
  JsonWriter& String(const std::string& value);
  JsonWriter& Number(uint64_t value);
  // A non-negative number with `decimals` digits after the point (a negative one as 0).
  JsonWriter& Fixed(double value, int decimals);
  JsonWriter& Bool(bool value);
  JsonWriter& Null();
  // The value as a string, or null when there is none.
  JsonWriter& OptionalString(const std::optional<std::string>& value);

  const std::string& Text() const { return text_; }

 private:
  // A comma before every value of an array and every key of an object but the first.
  void Separate();
  void Open(char bracket);
  void Close(char bracket);

  std::string text_;
  std::vector<bool> first_;  // per open object or array: nothing written into it yet
  bool afterKey_ = false;
};
