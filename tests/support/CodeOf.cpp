#include "CodeOf.h"

#include "kt_error.h"

int32_t CodeOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const kt_error& error) {
    return error.code();
  }
  return 0;
}
