/*
 * Logs each call line, then decides from its failure count whether it fails.
 */
#include "FakeStorageState.h"

#include <algorithm>

bool FakeStorageState::Fails(const std::string& call) {
  calls.push_back(call);
  const auto found = failures.find(call);
  if (found == failures.end() || found->second == 0) {
    return false;
  }
  // A count of 2 fails two calls and rests at 0; a negative one is never used up.
  if (found->second > 0) {
    --found->second;
  }
  return true;
}

int FakeStorageState::Count(const std::string& call) const {
  return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}
