#include "RunInputs.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "TempDir.h"

namespace {

std::string Failure(const std::function<void()>& step) {
  try {
    step();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "";
}

// The firmware is read once for every card; each card gets a copy of its own, and the record
// names the file with the size and the SHA-256 of the data as loaded.
TEST(RunInputs, TheFirmwareIsLoadedOnceAndEachCardGetsItsOwnCopy) {
  const TempDir dir;
  CardPrepOptions options;
  std::vector<uint8_t> firmware(70000);
  for (std::size_t i = 0; i < firmware.size(); ++i) {
    firmware[i] = static_cast<uint8_t>(i * 7 + i / 251);
  }
  options.firmwarePath = dir.WriteFile("fw.bin", firmware);
  RunInputs inputs(options, 2);
  EXPECT_EQ((RunInputs::Record{options.firmwarePath, 0, std::nullopt}), inputs.FirmwareRecord())
      << "nothing is known of a file no card has loaded";
  const CKtFwComponent& loaded = inputs.LoadedFirmware();
  EXPECT_EQ(&loaded, &inputs.LoadedFirmware());
  const std::unique_ptr<CKtFwComponent> first = inputs.FirmwareForCard();
  const std::unique_ptr<CKtFwComponent> second = inputs.FirmwareForCard();
  EXPECT_NE(first->GetData(), second->GetData());
  EXPECT_EQ(70000u, second->GetSizeInBytes());
  EXPECT_EQ((RunInputs::Record{options.firmwarePath, 70000,
                               "c0ee3d75b5c48bca2bad6910a1425b61759d186b275a800729e9a4e0a1988228"}),
            inputs.FirmwareRecord());
  EXPECT_FALSE(inputs.ExtraImageRecord().has_value()) << "no extra image named";
}

// A block map that cannot be used fails every card that asks, with the same line.
TEST(RunInputs, AFailedChoiceOfTheBlockMapFailsEveryCardAlike) {
  const TempDir dir;
  CardPrepOptions options;
  options.extraImagePath = dir.WriteFile("extra.img", std::vector<uint8_t>(4096, 1));
  options.blockMapPath = dir.File("missing.bmap");
  RunInputs inputs(options, 2);
  EXPECT_EQ(4096u, inputs.MeasuredExtraImage().GetSize());
  const std::string first = Failure([&inputs] { inputs.ExtraImageWithMap(); });
  ASSERT_NE("", first);
  EXPECT_EQ(first, Failure([&inputs] { inputs.ExtraImageForCard(inputs.TakeImageReader(1)); }));
  const std::optional<RunInputs::Record> record = inputs.ExtraImageRecord();
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(4096u, record->bytes);
  EXPECT_FALSE(record->sha256.has_value()) << "the image was never read";
}

// Cards added later (a station's, taken at different looks) get a reading of their own, from the
// start of the data; the SHA-256 of the data stays known for the records after the reading that
// took it is done with and dropped, also when a later card fails before it reads.
TEST(RunInputs, CardsAddedLaterReadTheDataAgainAndTheDigestStays) {
  const TempDir dir;
  CardPrepOptions options;
  std::vector<uint8_t> image(3 * CKtExtraComponent::kPieceBytes + 1000);
  for (std::size_t i = 0; i < image.size(); ++i) {
    image[i] = static_cast<uint8_t>(i * 13 + i / 4093);
  }
  options.extraImagePath = dir.WriteFile("extra.img", image);
  options.logPath = dir.File("cards.log");  // never opened here
  RunInputs inputs(options, 0);
  inputs.MeasuredExtraImage();
  const auto readAll = [](std::unique_ptr<KtReadAhead::Reader> reader) {
    std::vector<uint8_t> data;
    reader->Open();
    for (const std::vector<uint8_t>* piece = &reader->Next(); !piece->empty();
         piece = &reader->Next()) {
      data.insert(data.end(), piece->begin(), piece->end());
    }
    return data;
  };
  inputs.AddCards(2);
  EXPECT_EQ(image, readAll(inputs.TakeImageReader(0)));
  EXPECT_EQ(image, readAll(inputs.TakeImageReader(1)));
  const std::optional<RunInputs::Record> first = inputs.ExtraImageRecord();
  ASSERT_TRUE(first.has_value() && first->sha256.has_value());

  inputs.AddCards(1);
  EXPECT_EQ(nullptr, inputs.TakeImageReader(0)) << "each reader is taken once";
  std::unique_ptr<KtReadAhead::Reader> later = inputs.TakeImageReader(2);
  ASSERT_NE(nullptr, later);
  later.reset();  // the later card failed before it read anything
  EXPECT_EQ(first, inputs.ExtraImageRecord());
  inputs.AddCards(1);
  EXPECT_EQ(image, readAll(inputs.TakeImageReader(3)));
  EXPECT_EQ(first, inputs.ExtraImageRecord());
  EXPECT_EQ(first, inputs.ExtraImageRecord(3));
}

// A station's cards taken later read the image again: where it was replaced in between (the
// same size), each card's record names the digest of the data that card got, not the first's.
TEST(RunInputs, EachCardsRecordNamesTheDataItRead) {
  const TempDir dir;
  CardPrepOptions options;
  std::vector<uint8_t> image(2 * CKtExtraComponent::kPieceBytes, 7);
  options.extraImagePath = dir.WriteFile("extra.img", image);
  options.logPath = dir.File("cards.log");  // never opened here
  RunInputs inputs(options, 0);
  inputs.MeasuredExtraImage();
  const auto readAll = [](std::unique_ptr<KtReadAhead::Reader> reader) {
    reader->Open();
    while (!reader->Next().empty()) {
    }
    return reader;  // kept, as a card's run keeps its reader until its record
  };
  inputs.AddCards(1);
  const auto first = readAll(inputs.TakeImageReader(0));
  image[100] = 8;
  dir.WriteFile("extra.img", image);
  inputs.AddCards(1);
  const auto second = readAll(inputs.TakeImageReader(1));
  const std::optional<RunInputs::Record> one = inputs.ExtraImageRecord(0);
  const std::optional<RunInputs::Record> two = inputs.ExtraImageRecord(1);
  ASSERT_TRUE(one && one->sha256 && two && two->sha256);
  EXPECT_NE(*one->sha256, *two->sha256);
}

}  // namespace
