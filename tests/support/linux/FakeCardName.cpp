/*
 * Supplies one fixed device path as text; nothing here opens or checks it.
 */
#include "FakeCardName.h"

const char* FakeCardName() { return "/dev/sdg"; }
