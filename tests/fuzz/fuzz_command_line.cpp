// The command line: any words read into the options value and checked, as a run begins. Nothing
// is opened: reading and checking the options touches no file or device.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "CardPrepTool.h"
#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> words = SplitAtNul(data, size);
  words.insert(words.begin(), "cardprep");
  std::vector<char*> argv;
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  CardPrepTool tool(static_cast<int>(words.size()), argv.data());
  try {
    if (tool.ParseArguments() == 0) {
      tool.Validate();
      (void)tool.CardNames();
    }
  } catch (const std::exception&) {
    // A refusal: the run would end with its line.
  }
  return 0;
}
