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

// The card values (-card-values), their templates and their journal. Where a file is at
// fault, its name and the line come first: "units.csv: line 4: ...".
inline constexpr char kValuesLine[] = ": line %zu: ";
inline constexpr char kValuesNoHeader[] = "no header row of column names";
inline constexpr char kValuesNoRows[] = "no rows after the header";
inline constexpr char kValuesUnnamedColumn[] = "column %zu of the header has no name";
inline constexpr char kValuesColumnTwice[] = "a second column named ";
inline constexpr char kValuesEmptyLine[] = "an empty line (an empty value is written \"\")";
inline constexpr char kValuesFieldCount[] = "a row of %zu fields, the header has %zu";
inline constexpr char kValuesOpenQuote[] = "a quoted field is not closed";
inline constexpr char kValuesStrayQuote[] = "a quote inside a field that is not quoted";
inline constexpr char kValuesAfterQuote[] = "text after the closing quote of a field";
inline constexpr char kTemplateOpenBrace[] = "a '{' is not closed on its line (write {{ for a '{')";
inline constexpr char kTemplateLoneBrace[] = "a '}' that closes nothing (write }} for a '}')";
inline constexpr char kTemplateUnknownName[] = "{%s} is neither a column of %s nor a built-in name";
inline constexpr char kJournalCutShort[] = "the last line is cut short (no line end)";
inline constexpr char kJournalFieldCount[] = "not a line of the journal (wrong fields)";
inline constexpr char kJournalUnknownLine[] =
    "not a line of the journal (neither taken nor result)";
inline constexpr char kJournalBadNumber[] = "not a line of the journal (a number is not one)";
inline constexpr char kJournalBadEscape[] = "not a line of the journal (an unknown \\ escape)";
inline constexpr char kJournalTakenTwice[] = "a row taken twice";
inline constexpr char kJournalStrayResult[] = "a result for a row not taken, or a second one";
inline constexpr char kCannotOpenJournal[] = "cannot open the card values journal %s: %s";
inline constexpr char kCannotReadJournal[] = "cannot read the card values journal %s: %s";
inline constexpr char kCannotWriteJournal[] = "cannot write the card values journal %s: %s";
inline constexpr char kNoRowLeft[] =
    "no row of %s is left (every one is taken in %s): nothing was written";
inline constexpr char kNoSerialForRow[] =
    "the card reports no serial number: its row of the card values cannot be found";
inline constexpr char kNoRowForSerial[] = "%s names no row for the card with serial %s";
inline constexpr char kRowNotInValues[] = "%s names row %s, which is not in ";

}  // namespace run_text
