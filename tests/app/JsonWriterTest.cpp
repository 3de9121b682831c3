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
      .EndObject();
  json.EndObject();
  EXPECT_EQ(
      json.Text(),
      R"({"path": "C:\\cards\\\"new\".img", "vendor": "a\tb\nc\u0001", "list": [0, 18446744073709551615, {}], )"
      R"("empty": [], "flags": {"yes": true, "no": false, "none": null}})");
}

}  // namespace
