/*
 * mkdtemp writes the chosen name into pattern itself, which must end in XXXXXX.
 */
#include <stdlib.h>

#include "TempDir.h"

bool TempDir::CreateUnique(std::string& pattern) { return mkdtemp(pattern.data()) != nullptr; }
