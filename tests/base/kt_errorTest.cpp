/*
 * Checks the exception that carries a library result code, the table of messages behind it, and
 * the helper that turns a failing code into a throw. Codes run downward from 0, and what() joins
 * the number and its message.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "KtErrorCodes.h"
#include "kt_error.h"

namespace {

TEST(kt_error, WhatGivesCodeAndMessage) {
  // A code without a message, whether positive or below the lowest, still gives its number and a
  // trailing space.
  const std::pair<int32_t, std::string> cases[] = {
      {0, "0 Success"},
      {-1, "-1 No Memory"},
      {-5, "-5 Funciton not supported"},
      {-11, "-11 Failed to open file"},
      {-59, "-59 Failed to delete settings dot dat file"},
      {-60, "-60 "},
      {1, "1 "},
      {5, "5 "},
      {std::numeric_limits<int32_t>::min(), "-2147483648 "},
  };
  for (const auto& [code, text] : cases) {
    const kt_error error(code);
    EXPECT_EQ(error.what(), text);
    EXPECT_EQ(error.what(), text);  // rebuilt on every call, same result
    const kt_error copy(error);
    EXPECT_EQ(copy.what(), text);
    EXPECT_EQ(copy.code(), code);
  }
}

TEST(kt_error, EveryCodeDownToTheLowestHasAMessage) {
  // Walks down one by one, so a gap in the message table fails here.
  for (int32_t code = 0; code >= kt::kLowestCode; --code) {
    SCOPED_TRACE(code);
    ASSERT_NE(kt::ErrorMessage(code), nullptr);
    EXPECT_NE(std::string(kt::ErrorMessage(code)), "");
  }
  // Pins the lower end: adding a code below it means changing this number too.
  EXPECT_EQ(kt::kLowestCode, -59);
  EXPECT_EQ(kt::ErrorMessage(kt::kLowestCode - 1), nullptr);
  EXPECT_EQ(kt::ErrorMessage(1), nullptr);
}

TEST(kt_error, ThrowIfErrorRaisesOnlyForFailures) {
  EXPECT_NO_THROW(ThrowIfError(kt::kSuccess));
  try {
    ThrowIfError(kt::kFailedReadFile);
    FAIL() << "no exception";
  } catch (const std::exception& error) {  // the front end catches it as any std::exception
    EXPECT_STREQ(error.what(), "-12 Failed to read file data");
  }
}

}  // namespace
