/*
 * Finds fixtures under the directory in CARDPREP_INPUT_FIXTURES and reads them whole, throwing
 * when one cannot be opened so that it never passes for an empty file.
 */
#include "InputFixtures.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace input_fixtures {

std::string Path(const std::string& name) {
  return std::string(CARDPREP_INPUT_FIXTURES) + "/" + name;
}

std::vector<uint8_t> Bytes(const std::string& name) {
  std::ifstream in(Path(name), std::ios::binary);
  if (!in) {
    throw std::runtime_error("cannot read " + Path(name));
  }
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace input_fixtures
