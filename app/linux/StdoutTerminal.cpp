/*
 * Tells whether standard output goes to a terminal rather than a file or pipe.
 */
#include "StdoutTerminal.h"

#include <unistd.h>

#include <cstdio>

bool StdoutIsTerminal() { return ::isatty(::fileno(stdout)) != 0; }
