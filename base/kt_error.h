#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

// The exception that carries a library error code up to the front end.
// what() gives the code in decimal, one blank and the code's message.
class kt_error : public std::runtime_error {
 public:
  explicit kt_error(int32_t code);
  kt_error(const kt_error&) = default;
  kt_error& operator=(const kt_error&) = default;
  ~kt_error() override;

  const char* what() const noexcept override;
  int32_t code() const noexcept { return code_; }

 private:
  int32_t code_;
  mutable std::string text_;
};

// Raises kt_error when a library call returned a failure; passes 0 through.
inline void ThrowIfError(int32_t code) {
  if (code != 0) {
    throw kt_error(code);
  }
}
