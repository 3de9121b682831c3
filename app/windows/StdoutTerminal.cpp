/*
 * Tells whether standard output goes to a character device, such as a console, rather than a file
 * or pipe.
 */
#include "StdoutTerminal.h"

#include <io.h>

#include <cstdio>

bool StdoutIsTerminal() { return _isatty(_fileno(stdout)) != 0; }
