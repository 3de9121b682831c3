#include "CardPrepTool.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>

#include "InterruptHandler.h"
#include "KtDriveNaming.h"
#include "StdoutSink.h"
#include "ToolTexts.h"

namespace {

// -x beyond this many kilobytes would no longer fit the firmware region's 32-bit arithmetic.
constexpr int32_t kExtraKilobytesLimit = 2097152;

}  // namespace

CardPrepTool::CardPrepTool(int argc, char** argv) : arguments(argv, argv + (argc > 0 ? argc : 0)) {}

int CardPrepTool::Run() {
  StdoutSink output;
  const KtOutputSink::Scope installed(output);
  const InterruptHandler interrupts;
  try {
    if (const int result = ParseArguments(); result != 0) {
      return result;
    }
    Validate();
    RunSequence();
    return 0;
  } catch (const std::exception& error) {
    output.ClearProgress();
    RemoveCreatedImage();
    std::printf(tooltext::kExceptionFound, error.what());
    return 1;
  } catch (...) {
    output.ClearProgress();
    RemoveCreatedImage();
    std::printf(tooltext::kUnexpectedException);
    return 1;
  }
}

// The card objects of the run are gone by now, so the file is closed.
void CardPrepTool::RemoveCreatedImage() {
  if (!createdImagePath.empty() && !writingBegun) {
    std::error_code error;
    std::filesystem::remove(createdImagePath, error);
  }
}

void CardPrepTool::PrintUsage() const {
  std::printf(tooltext::kUsage, ProgramName());
  std::fputs(tooltext::kUsagePathsHead, stdout);
  std::fputs(drive_naming::PathUsageLines(), stdout);
  std::fputs(tooltext::kUsageImageSize, stdout);
  std::fputs(tooltext::kUsageReports, stdout);
}

void CardPrepTool::PrintVersion() const {
  std::printf(tooltext::kVersionFormat, ProgramName(), tooltext::kVersion,
              tooltext::kCopyrightNotice);
}

void CardPrepTool::Validate() {
  if (options.firmwarePath.empty() && options.extraImagePath.empty()) {
    throw std::runtime_error(tooltext::kEmptyFilename);
  }
  if (options.devicePath.empty() && (options.driveLetter < 'A' || options.driveLetter > 'Z')) {
    throw std::runtime_error(tooltext::kInvalidDriveLetter);
  }
  if (options.devicePath.empty() && drive_naming::LetterRefusal() != nullptr) {
    throw std::runtime_error(drive_naming::LetterRefusal());
  }
  if (options.imageSizeBytes != 0 && options.devicePath.empty()) {
    throw std::runtime_error(tooltext::kImageSizeWithoutPath);
  }
  if (options.jsonReport && !options.infoOnly && !options.planOnly) {
    throw std::runtime_error(tooltext::kJsonWithoutReport);
  }
  if (options.extraKilobytes < -1 || options.extraKilobytes >= kExtraKilobytesLimit) {
    throw std::runtime_error(tooltext::kExtraOutOfRange);
  }
}

const char* CardPrepTool::ProgramName() const {
  return arguments.empty() ? tooltext::kDefaultProgramName : arguments.front().c_str();
}
