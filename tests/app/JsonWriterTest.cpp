// The JSON text of the reports: nesting, commas and the escapes a path or a device's vendor
// string may need.
#include <gtest/gtest.h>

#include "JsonWriter.h"

namespace {

TEST(JsonWriter, NestsSeparatesAndEscapes) {
  JsonWriter json;
  json.BeginObject();
  json.Key("path").String("C:\\cards\\\"new\".img");
  json.Key("vendor").String(std::string("a\tb\nc\x01", 6));
  json.Key("list")
      .BeginArray()
      .Number(0)
      .Number(18446744073709551615u)
      .BeginObject()
      .EndObject()
      .EndArray();
  json.Key("empty").BeginArray().EndArray();
  json.Key("flags")
      .BeginObject()
      .Key("yes")
      .Bool(true)
      .Key("no")
      .Bool(false)
      .Key("none")
      .Null()
      .Key("some")
      .OptionalString("x")
      .Key("unknown")
      .OptionalString(std::nullopt)
      .EndObject();
  json.EndObject();
  EXPECT_EQ(
      json.Text(),
      R"({"path": "C:\\cards\\\"new\".img", "vendor": "a\tb\nc\u0001", "list": [0, 18446744073709551615, {}], )"
      R"("empty": [], "flags": {"yes": true, "no": false, "none": null, "some": "x", "unknown": null}})");
}

// Names the program did not choose (a file name in Latin-1, a maker's bytes): well-formed UTF-8
// stays as it is, every other byte becomes the character of its value, so the output is JSON.
TEST(JsonWriter, BytesThatAreNoUtf8AreEscaped) {
  const struct {
    std::string bytes;
    std::string json;
  } cases[] = {
      {"card\xff.img", R"("card\u00ff.img")"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x92\xbe",
       "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x92\xbe\""},
      {"\xc3", R"("\u00c3")"},                                // cut short
      {"\xc0\xaf", R"("\u00c0\u00af")"},                      // overlong
      {"\xed\xa0\x80", R"("\u00ed\u00a0\u0080")"},            // a surrogate
      {"\xf4\x90\x80\x80", R"("\u00f4\u0090\u0080\u0080")"},  // above U+10FFFF
      {"\xe2\x82", R"("\u00e2\u0082")"},
  };
  for (const auto& c : cases) {
    JsonWriter json;
    json.String(c.bytes);
    EXPECT_EQ(c.json, json.Text());
  }
}

}  // namespace
