#pragma once

// Running the Linux tools the tests judge cards with (sfdisk, fsck.fat, mtools, losetup...).

#include <string>

#include "RunCommand.h"

// A tool's command line with standard output and standard error together. The sbin folders are
// searched too, which a user's PATH may leave out.
CommandResult RunTool(const std::string& command);

bool HaveTool(const std::string& name);
