/*
 * Supplies a fixed one-letter card name, the same on each call.
 */
#include "FakeCardName.h"

const char* FakeCardName() { return "G"; }
