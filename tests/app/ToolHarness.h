#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <vector>

#include "CardPrepTool.h"

// Builds a tool from the options that follow the program's name, as main would.
inline CardPrepTool MakeTool(const std::vector<std::string>& options,
                             const std::string& name = "cardprep") {
  std::vector<std::string> words{name};
  words.insert(words.end(), options.begin(), options.end());
  std::vector<char*> argv;
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  return CardPrepTool(static_cast<int>(words.size()), argv.data());
}

// What one step of the tool printed, returned, or raised.
struct StepOutcome {
  int result = 0;
  std::string output;
  std::string error;  // what() of the exception raised, empty when none
};

template <typename Step>
StepOutcome Observe(Step step) {
  StepOutcome outcome;
  testing::internal::CaptureStdout();
  try {
    outcome.result = step();
  } catch (const std::exception& error) {
    outcome.error = error.what();
  }
  outcome.output = testing::internal::GetCapturedStdout();
  return outcome;
}

inline StepOutcome Parse(CardPrepTool& tool) {
  return Observe([&tool] { return tool.ParseArguments(); });
}

inline StepOutcome ParseAndValidate(CardPrepTool& tool) {
  return Observe([&tool] {
    const int result = tool.ParseArguments();
    tool.Validate();
    return result;
  });
}

// A command line and what validating it raises (empty: accepted).
struct ValidationCase {
  std::vector<std::string> options;
  std::string error;
};

// Parses and validates each case: the run goes on, prints nothing, and raises what it names.
inline void ExpectValidation(const std::vector<ValidationCase>& cases) {
  for (const ValidationCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options));
    CardPrepTool tool = MakeTool(c.options);
    const StepOutcome outcome = ParseAndValidate(tool);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.error, c.error);
    EXPECT_EQ(outcome.output, "");
  }
}
