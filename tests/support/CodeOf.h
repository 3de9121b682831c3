#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The library error code the action raised as a kt_error, 0 when it raised nothing.
int32_t CodeOf(const std::function<void()>& action);

// The line of the std::runtime_error the action raised; "kt_error" for a library error, ""
// when it raised nothing.
std::string RuntimeErrorOf(const std::function<void()>& action);
