#pragma once

// The fixed texts of the run itself: the refusals it raises while it checks the input files
// against the card, and what it adds to a failed read-back. The front end's own are in
// app/ToolTexts.h.
namespace run_text {

// Texts of the exceptions raised while the input files are checked.
inline constexpr char kEmptyFirmwareFile[] = "empty firmware file";
inline constexpr char kEmptyExtraFile[] = "empty extra file";
// Refusals of a card that cannot be written as it should.
inline constexpr char kWriteProtected[] =
    "the card is write-protected (read-only): nothing was written";
// Behind the engine's "read back verify failure": where the card differed from what was
// written.
inline constexpr char kReadBackBlock[] = " (block %#x)";
// What a card's run ended with when it raised something that is not an exception of the
// standard library.
inline constexpr char kUnexpectedFailure[] = "unexpected exception";
// The message of a -verify record when the card has no room for the update its run would make.
inline constexpr char kNothingToVerify[] =
    "no room for the firmware: the run would write nothing to compare the card with";
// The region of block 0 that -verify compares: the partition entries and the signature.
inline constexpr char kMbrEntries[] = "the MBR entries";
// A -put SOURCE that was shorter when read than when it was measured.
inline constexpr char kPutSourceShrank[] = "the file ended before its size";

}  // namespace run_text
