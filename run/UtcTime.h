#pragma once

#include <cstdint>
#include <string>

// Times as the run's records write them: UTC, ISO 8601, to the second.
namespace utc_time {

// "2026-12-15T21:40:07Z".
std::string Text(int64_t secondsSinceEpoch);

// The seconds since 1970-01-01 UTC now.
int64_t NowSeconds();

}  // namespace utc_time
