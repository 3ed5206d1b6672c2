#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string_view>

// A failed property must stop the run the way a sanitizer does, so libFuzzer keeps the input as a crash.
// The input is printed with the reason because an abort from deep inside a check says little on its own.
namespace vorna::fuzz {

inline void PrintBytes(std::string_view label, std::string_view bytes) {
  std::fprintf(stderr, "%.*s (%zu bytes): \"", static_cast<int>(label.size()), label.data(), bytes.size());
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\')
      std::fputc(c, stderr);
    else
      std::fprintf(stderr, "\\x%02X", c);
  }
  std::fputs("\"\n", stderr);
}

[[noreturn]] inline void Fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", what, file, line);
  std::abort();
}

}  // namespace vorna::fuzz

#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::vorna::fuzz::Fail(#condition, __FILE__, __LINE__))
