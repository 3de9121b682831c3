/*
 * Runs an action and turns what it throws into a value a test can compare; other exception types
 * pass through.
 */
#include "CodeOf.h"

#include <stdexcept>

#include "kt_error.h"

int32_t CodeOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const kt_error& error) {
    return error.code();
  }
  return 0;
}

std::string RuntimeErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const kt_error&) {
    return "kt_error";
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return {};
}
