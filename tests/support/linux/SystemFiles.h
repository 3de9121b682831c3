#pragma once

// What the tests read of the kernel's own files (sysfs, /proc). Linux only.

#include <filesystem>
#include <string>

// The first line of a file such as /sys/block/loop0/ro; empty when it cannot be read.
std::string FirstLine(const std::filesystem::path& file);

// Whether a file system is mounted at `mountPoint` in this process's view.
bool IsMounted(const std::string& mountPoint);
