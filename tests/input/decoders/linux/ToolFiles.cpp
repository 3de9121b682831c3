/*
 * Fills a temporary directory with four input files whose bytes are the same on each run, and runs
 * shell lines there to make further files from them. The constructor writes the inputs, so Run and
 * Bytes can use them at once. A failed read or shell line throws.
 */
#include "ToolFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "BytePattern.h"
#include "RunTool.h"

namespace {

// xorshift32: bytes no compressor shrinks much.
std::vector<uint8_t> Noise(size_t bytes, uint32_t state) {
  // The state must not start at zero: shifts and xors keep zero at zero, so each byte would be
  // zero.
  std::vector<uint8_t> data(bytes);
  for (uint8_t& byte : data) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<uint8_t>(state >> 24);
  }
  return data;
}

}  // namespace

ToolFiles::ToolFiles() {
  std::vector<uint8_t> a = Noise(500 * 1024, 0x2545F491);
  const std::vector<uint8_t> tail = BytePattern(200 * 1024, 3);
  a.insert(a.end(), tail.begin(), tail.end());
  const std::vector<uint8_t> b = BytePattern(300 * 1024, 7);
  std::vector<uint8_t> ab = a;
  ab.insert(ab.end(), b.begin(), b.end());
  Write("a", a);
  Write("b", b);
  Write("ab", ab);
  Write("empty", {});
}

std::vector<uint8_t> ToolFiles::Bytes(const std::string& name) const {
  std::ifstream in(Path(name), std::ios::binary);
  // Without this check a missing file would read as an empty one.
  if (!in) {
    throw std::runtime_error("cannot read " + Path(name));
  }
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void ToolFiles::Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
  dir_.WriteFile(name, bytes);
}

void ToolFiles::Run(const std::string& line) const {
  // The line goes to the shell unquoted so that its redirections work.
  const CommandResult result = RunTool("cd " + ShellQuote(dir_.Path().string()) + " && " + line);
  if (result.status != 0) {
    ADD_FAILURE() << line << " failed: " << result.output;
    throw std::runtime_error(line + " failed");
  }
}
