// Compressed inputs through the built program: a run on a compressed firmware file or extra
// image gives the card and the lines of the same run on the plain file; a broken input ends
// the run with one line naming it, and with the card untouched where it is found before the
// first write.
#include <filesystem>
#include <string>
#include <vector>

#include "EndToEndFixture.h"

namespace {

struct Shape {
  const char* name;
  // Makes the compressed file `out` of `in` (both shell-quoted).
  std::string command;
};

const Shape kShapes[] = {
    {"gzip", "gzip -c IN > OUT"},
    {"gzip, two members", "head -c 100000 IN | gzip -c > OUT; tail -c +100001 IN | gzip -c >> OUT"},
    {"xz", "xz -c IN > OUT"},
    {"xz, two streams with padding",
     "head -c 70000 IN | xz -c > OUT; head -c 8 /dev/zero >> OUT; tail -c +70001 IN | xz -c >> "
     "OUT"},
    {"zstd", "zstd -q -c IN > OUT"},
    {"zstd without sizes", "cat IN | zstd -q -c --no-content-size > OUT"},
    {"zstd, two frames",
     "head -c 90000 IN | zstd -q -c > OUT; tail -c +90001 IN | zstd -q -c >> OUT"},
    {"bzip2", "bzip2 -c IN > OUT"},
    {"bzip2, two streams",
     "head -c 50000 IN | bzip2 -c > OUT; tail -c +50001 IN | bzip2 -c >> OUT"},
};

class Compressed : public EndToEndTest {
 protected:
  std::string Compress(const Shape& shape, const std::string& in, const std::string& out) {
    std::string command = shape.command;
    for (std::size_t at; (at = command.find("IN")) != std::string::npos;) {
      command.replace(at, 2, ShellQuote(in));
    }
    for (std::size_t at; (at = command.find("OUT")) != std::string::npos;) {
      command.replace(at, 3, ShellQuote(out));
    }
    EXPECT_EQ(0, RunTool(command).status) << command;
    return out;
  }

  // The run's output with the card image's path made the same for both runs.
  static std::string Lines(const CommandResult& run, const std::string& card) {
    std::string lines = run.output;
    for (std::size_t at; (at = lines.find(card)) != std::string::npos;) {
      lines.replace(at, card.size(), "CARD");
    }
    return lines;
  }
};

// Every shape of every format, as the firmware file and as the extra image, named without a
// suffix: the same card and the same lines as the plain files give.
TEST_F(Compressed, TheCardAndTheLinesAreThoseOfThePlainFile) {
  const std::string firmware = Firmware("fw.sb", 300000);
  const std::string extra = e2e::MakeExt3(Path("root.ext3"), 4, "compressed\n");
  const std::string plainCard = Path("plain.img");
  const CommandResult plain =
      e2e::RunCardPrep({"-a", "-f", firmware, "-e", extra, "-d", plainCard, "-size", "64M"});
  ASSERT_EQ(0, plain.status) << plain.output;
  for (const Shape& shape : kShapes) {
    SCOPED_TRACE(shape.name);
    const std::string fw = Compress(shape, firmware, Path("fw.packed"));
    const std::string image = Compress(shape, extra, Path("root.packed"));
    const std::string card = Path("card.img");
    std::filesystem::remove(card);
    const CommandResult run =
        e2e::RunCardPrep({"-a", "-f", fw, "-e", image, "-d", card, "-size", "64M"});
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_EQ(Lines(plain, plainCard), Lines(run, card));
    EXPECT_EQ(e2e::Fingerprint(plainCard), e2e::Fingerprint(card));
  }
}

// A raw write counts -skip in uncompressed bytes, as the plain file's run does.
TEST_F(Compressed, ARawWriteSkipsUncompressedBytes) {
  const std::string firmware = Firmware("boot.bin", 5000, 4);
  const std::vector<std::string> raw = {"-raw", "-offset", "0x1000", "-skip",
                                        "1000", "-size",   "16M",    "-d"};
  std::vector<std::string> plain = raw;
  plain.insert(plain.end(), {Path("plain.img"), "-f", firmware});
  ASSERT_EQ(0, e2e::RunCardPrep(plain).status);
  ASSERT_EQ(0, RunTool("bzip2 -k " + ShellQuote(firmware)).status);
  std::vector<std::string> packed = raw;
  packed.insert(packed.end(), {Path("card.img"), "-f", firmware + ".bz2"});
  const CommandResult run = e2e::RunCardPrep(packed);
  ASSERT_EQ(0, run.status) << run.output;
  EXPECT_EQ(e2e::Fingerprint(Path("plain.img")), e2e::Fingerprint(Path("card.img")));
}

// The name rules of Windows CE images read the name without its compression suffix.
TEST_F(Compressed, AWindowsCeImageIsPlacedByItsUncompressedName) {
  const std::string nk = Firmware("NK.nb0", 5000, 3);
  const std::string plainCard = Path("plain.img");
  ASSERT_EQ(0, e2e::RunCardPrep({"-kestal", "-f", nk, "-d", plainCard, "-size", "256M"}).status);
  ASSERT_EQ(0, RunTool("xz -k " + ShellQuote(nk)).status);
  const std::string card = Path("card.img");
  const CommandResult run =
      e2e::RunCardPrep({"-kestal", "-f", nk + ".xz", "-d", card, "-size", "256M"});
  ASSERT_EQ(0, run.status) << run.output;
  EXPECT_EQ(e2e::Fingerprint(plainCard), e2e::Fingerprint(card));
}

// -plan names the format and the uncompressed size.
TEST_F(Compressed, ThePlanNamesTheFormatAndTheSize) {
  const std::string extra = e2e::MakeExt3(Path("root.ext3"), 4, "plan\n");
  ASSERT_EQ(0, RunTool("zstd -q " + ShellQuote(extra)).status);
  const CommandResult plan =
      e2e::RunCardPrep({"-a", "-f", Firmware("fw.sb", 300000), "-e", extra + ".zst", "-d",
                        Path("card.img"), "-size", "64M", "-plan"});
  ASSERT_EQ(0, plan.status) << plan.output;
  EXPECT_NE(std::string::npos, plan.output.find("extra image = zstd, 4194304 bytes uncompressed\n"))
      << plan.output;
  const CommandResult json =
      e2e::RunCardPrep({"-a", "-f", Firmware("fw.sb", 300000), "-e", extra + ".zst", "-d",
                        Path("card.img"), "-size", "64M", "-plan", "-json"});
  ASSERT_EQ(0, json.status) << json.output;
  EXPECT_NE(std::string::npos,
            json.output.find("\"extra_image\": {\"format\": \"zstd\", \"size\": 4194304, "
                             "\"block_map\": null}"))
      << json.output;
}

struct Broken {
  const char* name;
  const char* make;  // from IN (the plain extra image) to OUT
  const char* line;  // the end of the last line, after "Exception found: OUT: "
  bool cardUntouched;
};

// A broken extra image: found by the size pass or the index before anything is written, or
// while copying (a format whose sizes are in its headers), where the line says the card is
// incomplete.
TEST_F(Compressed, ABrokenInputEndsTheRunWithOneLine) {
  const Broken cases[] = {
      {"gzip corrupt in the middle",
       "gzip -c IN > OUT && printf 'XXXX' | dd of=OUT bs=1 seek=30000 conv=notrunc status=none",
       "gzip data is corrupt", true},
      {"gzip truncated", "gzip -c IN > OUT && truncate -s -100 OUT", "gzip data is truncated",
       true},
      {"bzip2 truncated", "bzip2 -c IN > OUT && truncate -s -100 OUT", "bzip2 data is truncated",
       true},
      {"zstd without sizes, truncated",
       "cat IN | zstd -q -c --no-content-size > OUT && truncate -s -100 OUT",
       "zstd data is truncated", true},
      {"xz index cut off", "xz -c IN > OUT && truncate -s -20 OUT", "", true},
      // The content checksum at the very end: only reading to the data's end finds it.
      {"zstd checksum wrong",
       "zstd -q -c IN > OUT && printf 'X' | dd of=OUT bs=1 seek=$(($(stat -c %s OUT) - 1)) "
       "conv=notrunc status=none",
       "the card is incomplete and must be prepared again", false},
      {"xz corrupt in the middle",
       "xz -c IN > OUT && printf 'XXXX' | dd of=OUT bs=1 seek=30000 conv=notrunc status=none",
       "the card is incomplete and must be prepared again", false},
  };
  const std::string firmware = Firmware("fw.sb", 300000);
  // Data that compresses little, so that the damage lands inside the compressed data.
  const std::string extra = Firmware("root.img", 2 << 20, 9);
  for (const Broken& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string image = Compress({c.name, c.make}, extra, Path("root.packed"));
    const std::string card = Path("card.img");
    std::filesystem::remove(card);
    ASSERT_EQ(0, RunTool("truncate -s 64M " + ShellQuote(card)).status);
    const std::string before = e2e::Fingerprint(card);
    const CommandResult run = e2e::RunCardPrep({"-a", "-f", firmware, "-e", image, "-d", card});
    EXPECT_EQ(1, run.status);
    const std::size_t last = run.output.rfind("Exception found: ");
    ASSERT_NE(std::string::npos, last) << run.output;
    const std::string line = run.output.substr(last);
    EXPECT_EQ(0u, line.find("Exception found: " + image + ": ")) << line;
    EXPECT_NE(std::string::npos, line.find(std::string(c.line) + "\n")) << line;
    EXPECT_EQ(line.size(), line.find('\n') + 1) << "one line";
    if (c.cardUntouched) {
      EXPECT_EQ(before, e2e::Fingerprint(card)) << run.output;
    }
  }
}

// Only regular files and block devices are inputs: a FIFO is refused at once, naming it,
// whichever option names it (the run would otherwise wait for a writer that never comes).
TEST_F(Compressed, AFifoIsRefusedAtOnce) {
  const std::string fifo = Path("fifo");
  ASSERT_EQ(0, RunTool("mkfifo " + ShellQuote(fifo)).status);
  const std::string firmware = Firmware("fw.sb", 300000);
  const std::vector<std::vector<std::string>> runs = {
      {"-f", fifo}, {"-img", fifo}, {"-f", firmware, "-e", fifo}};
  for (const std::vector<std::string>& options : runs) {
    SCOPED_TRACE(options[options.size() - 2]);
    std::vector<std::string> all = options;
    all.insert(all.end(), {"-d", Path("card.img"), "-size", "64M"});
    const CommandResult run = e2e::RunCardPrep(all);
    EXPECT_EQ(1, run.status);
    EXPECT_NE(std::string::npos, run.output.find("Exception found: " + fifo +
                                                 ": not a regular file or a block device\n"))
        << run.output;
  }
}

}  // namespace
