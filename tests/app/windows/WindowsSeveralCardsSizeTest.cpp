// -size with several cards on Windows: every card named is an image file, so a physical drive
// or a drive letter among them is refused before any card is opened.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FakeStorageSystem.h"
#include "KtCardOpener.h"
#include "TempDir.h"
#include "ToolHarness.h"

namespace {

TEST(WindowsSeveralCardsSize, ADriveOrALetterAmongTheCardsIsRefusedBeforeAnyIsOpened) {
  TempDir dir;
  const std::string firmware = dir.WriteFile("fw.bin", std::vector<uint8_t>(1000, 0x5A));
  const std::string image = dir.File("new.img");
  const struct {
    std::vector<std::string> cards;
    std::string refused;  // the card the line names
  } cases[] = {
      {{image, R"(\\.\PhysicalDrive2)"}, R"(\\.\PhysicalDrive2)"},
      {{"g:", image}, "G"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refused);
    std::vector<std::string> options = {"-a", "-f", firmware, "-size", "64M", "-cards"};
    options.insert(options.end(), c.cards.begin(), c.cards.end());
    CardPrepTool tool = MakeTool(options);
    const auto state = std::make_shared<FakeStorageState>();
    tool.SetCardOpener(std::make_unique<KtCardOpener>(FakeStorageSystem::Factory(state)));
    const StepOutcome run = Observe([&tool] { return tool.Run(); });
    EXPECT_EQ(1, run.result);
    EXPECT_EQ("Exception found: -size applies to image files, not to the block device " +
                  c.refused + "\n",
              run.output);
    EXPECT_TRUE(state->calls.empty());
    EXPECT_FALSE(std::filesystem::exists(image));
  }
}

}  // namespace
