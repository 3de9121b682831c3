#pragma once

// The lines that refuse files put into a FAT volume. Each refusal is one line:
// kCannotPut with the file's source and path, then the reason.
namespace fat_text {

inline constexpr const char* kCannotPut = "cannot put %s at %s: ";

// Why a path cannot be given a FAT name.
inline constexpr const char* kNotUtf8 = "the path is not UTF-8";
inline constexpr const char* kEmptyPart = "the path has an empty part";
inline constexpr const char* kDotName = "a FAT name cannot be \".\" or \"..\"";
inline constexpr const char* kControlCharacter = "a FAT name cannot hold a control character";
inline constexpr const char* kForbiddenCharacter = "a FAT name cannot hold '";
inline constexpr const char* kTrailingDotOrSpace = "a FAT name cannot end in a dot or a space";
inline constexpr const char* kNameTooLong = "a FAT name holds at most 255 characters";
inline constexpr const char* kDeviceName =
    "Windows keeps the name for a device (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9)";

// Why a file cannot go where its path says.
inline constexpr const char* kPutTwice =
    "%s goes there already, from %s (FAT compares names without case)";
inline constexpr const char* kFileNotFolder = "%s is a file put by %s, not a folder";
inline constexpr const char* kFolderThere = "a folder of the files put is there already";
inline constexpr const char* kFileTooLarge = "a FAT file holds at most 4294967295 bytes";
inline constexpr const char* kRootFull = "the root folder holds at most %u entries";
inline constexpr const char* kFolderFull = "a folder holds at most 65536 entries";
inline constexpr const char* kNoRoom =
    "the files put need more than the %llu bytes free in the FAT partition";

}  // namespace fat_text
