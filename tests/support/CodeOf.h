#pragma once

#include <cstdint>
#include <functional>

// The library error code the action raised as a kt_error, 0 when it raised nothing.
int32_t CodeOf(const std::function<void()>& action);
