#pragma once

// Whether standard output is a terminal (where a person watches the progress), not a file or
// a pipe. One implementation per platform.
bool StdoutIsTerminal();
