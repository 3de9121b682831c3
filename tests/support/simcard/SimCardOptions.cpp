/*
 * Turns the simulated card program's command line into a checked SimCardOptions, or throws
 * std::invalid_argument. ParseSimCardOptions walks the words once and hands values to
 * ParseByteCount, ParseRange and ParseErrorName; a range is itself read as two byte counts. Checks
 * that involve more than one option wait until the walk is over, so options may come in any order.
 */
#include "SimCardOptions.h"

#include <limits>
#include <stdexcept>
#include <utility>

// ParseSimCardOptions compares the option names by hand, so a new option has to be added both
// there and here.
const char* const kSimCardUsage =
    "usage: simcard --capacity BYTES --backing FILE [options] MOUNTPOINT\n"
    "Serves one file, MOUNTPOINT/card, of the claimed capacity, kept in a sparse backing file,\n"
    "and MOUNTPOINT/stats, the counters (writing to it resets them).\n"
    "  --real-size BYTES     the card holds only this much; offsets wrap modulo it\n"
    "  --read-rate BYTES     read speed cap, bytes per second\n"
    "  --write-rate BYTES    write speed cap, bytes per second\n"
    "  --bad START+LENGTH    reads and writes touching the range fail with EIO (repeatable)\n"
    "  --drop START+LENGTH   writes to the range are reported done but not stored (repeatable)\n"
    "  --unreadable START+LENGTH  reads touching the range fail with EIO, writes land "
    "(repeatable)\n"
    "  --remove-after BYTES  once this many bytes were written, every request fails\n"
    "  --removed-error NAME  how it fails: EIO (the default), ENODEV, ENXIO or ENOMEDIUM\n"
    "  --debug               libfuse's trace of the requests on standard error\n"
    "Byte counts take a suffix k, M or G (powers of 1024).\n";

uint64_t ParseByteCount(const std::string& text) {
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
    ++digits;
  }
  // At least one digit and at most one character after the digits: "64M" passes, while "", "M",
  // "-1" and "64MB" are refused.
  if (digits == 0 || text.size() - digits > 1) {
    throw std::invalid_argument("not a byte count: '" + text + "'");
  }
  uint64_t value = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    const uint64_t digit = static_cast<uint64_t>(text[i] - '0');
    // Tested before multiplying, because unsigned arithmetic would wrap silently. With value
    // 1844674407370955161 a next digit 5 still fits and gives the largest uint64_t; a 6 is
    // refused.
    if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) {
      throw std::invalid_argument("byte count too large: '" + text + "'");
    }
    value = value * 10 + digit;
  }
  unsigned shift = 0;
  if (digits < text.size()) {
    switch (text[digits]) {
      case 'k':
      case 'K':
        shift = 10;
        break;
      case 'M':
        shift = 20;
        break;
      case 'G':
        shift = 30;
        break;
      default:
        throw std::invalid_argument("unknown suffix in byte count: '" + text + "'");
    }
  }
  // The shift would drop high bits without notice, so the limit is shifted down instead: with G
  // the largest count is 17179869183. "64M" passes and becomes 64 << 20 = 67108864.
  if (shift != 0 && value > (std::numeric_limits<uint64_t>::max() >> shift)) {
    throw std::invalid_argument("byte count too large: '" + text + "'");
  }
  return value << shift;
}

namespace {

// Splits at the first plus, so "1M+4k" gives start 1048576 and length 4096. A second plus ends up
// in the length's text, where ParseByteCount refuses it.
ByteRange ParseRange(const std::string& text) {
  const std::size_t plus = text.find('+');
  if (plus == std::string::npos) {
    throw std::invalid_argument("a range is START+LENGTH, not '" + text + "'");
  }
  ByteRange range{ParseByteCount(text.substr(0, plus)), ParseByteCount(text.substr(plus + 1))};
  // An end below the start means start + length wrapped past 64 bits; Overlaps compares against
  // End() and would give wrong answers for such a range.
  if (range.length == 0 || range.End() < range.start) {
    throw std::invalid_argument("empty or overflowing range: '" + text + "'");
  }
  return range;
}

int ParseErrorName(const std::string& text) {
  const std::pair<const char*, int> names[] = {
      {"EIO", EIO}, {"ENODEV", ENODEV}, {"ENXIO", ENXIO}, {"ENOMEDIUM", ENOMEDIUM}};
  for (const auto& [name, error] : names) {
    if (text == name) {
      return error;
    }
  }
  throw std::invalid_argument("not an error the card can give: '" + text + "'");
}

}  // namespace

SimCardOptions ParseSimCardOptions(const std::vector<std::string>& arguments) {
  SimCardOptions options;
  // Kept apart from options.realSize so that an explicit 0 can be told from an option not given,
  // and because the default, the capacity, may come later on the line.
  std::optional<uint64_t> realSize;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    // The one option without a value, so it is handled before the next word is taken as one.
    if (word == "--debug") {
      options.debug = true;
      continue;
    }
    if (word.rfind("--", 0) != 0) {
      if (!options.mountPoint.empty()) {
        throw std::invalid_argument("more than one mount point: '" + word + "'");
      }
      options.mountPoint = word;
      continue;
    }
    // Comes before the name is looked at, so an unknown option in last place is also reported as
    // needing a value.
    if (i + 1 == arguments.size()) {
      throw std::invalid_argument(word + " needs a value");
    }
    // Steps past the value, which is taken as it stands even when it begins with dashes. Range
    // options add up when repeated; for the other options with a value the last one wins.
    const std::string& value = arguments[++i];
    if (word == "--capacity") {
      options.capacity = ParseByteCount(value);
    } else if (word == "--backing") {
      options.backingFile = value;
    } else if (word == "--real-size") {
      realSize = ParseByteCount(value);
    } else if (word == "--read-rate") {
      options.readRate = ParseByteCount(value);
    } else if (word == "--write-rate") {
      options.writeRate = ParseByteCount(value);
    } else if (word == "--bad") {
      options.badRanges.push_back(ParseRange(value));
    } else if (word == "--drop") {
      options.droppedWrites.push_back(ParseRange(value));
    } else if (word == "--unreadable") {
      options.unreadable.push_back(ParseRange(value));
    } else if (word == "--remove-after") {
      options.removeAfter = ParseByteCount(value);
    } else if (word == "--removed-error") {
      options.removedError = ParseErrorName(value);
    } else {
      throw std::invalid_argument("unknown option " + word);
    }
  }
  if (options.mountPoint.empty() || options.backingFile.empty() || options.capacity == 0) {
    throw std::invalid_argument("a mount point, --backing and a non-zero --capacity are needed");
  }
  options.realSize = realSize.value_or(options.capacity);
  // SimulatedMedium takes offsets modulo the real size, so zero must not get through.
  if (options.realSize == 0 || options.realSize > options.capacity) {
    throw std::invalid_argument("--real-size must be between 1 and the capacity");
  }
  return options;
}
