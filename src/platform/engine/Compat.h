#pragma once

// The few C++20 library pieces the game uses that the browser's toolchain (emscripten's libc++ 13)
// lacks: coroutines live in std::experimental there, and std::bit_cast and std::from_chars for
// floating point are missing. Everything else of C++20 the game uses is there.

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <type_traits>

#if __has_include(<coroutine>)
#include <coroutine>
namespace vorna::coro {
using std::coroutine_handle;
using std::suspend_always;
using std::suspend_never;
}  // namespace vorna::coro
#else
#include <experimental/coroutine>
namespace vorna::coro {
using std::experimental::coroutine_handle;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace vorna::coro
#endif

#if __has_include(<bit>)
#include <bit>
#endif

namespace vorna {

// std::bit_cast where the library has it.
template <typename To, typename From>
To BitCast(const From& from) {
  static_assert(sizeof(To) == sizeof(From) && std::is_trivially_copyable_v<From> &&
                std::is_trivially_copyable_v<To>);
#if defined(__cpp_lib_bit_cast)
  return std::bit_cast<To>(from);
#else
  To to;
  std::memcpy(&to, &from, sizeof to);
  return to;
#endif
}

// std::make_unique_for_overwrite for arrays: storage the caller fills at once is not zeroed first.
template <typename T>
std::unique_ptr<T> MakeUniqueForOverwrite(std::size_t n) {
#if defined(__cpp_lib_smart_ptr_for_overwrite)
  return std::make_unique_for_overwrite<T>(n);
#else
  return std::unique_ptr<T>(new std::remove_extent_t<T>[n]);
#endif
}

// std::from_chars for a double, in the same form: `ptr` just past what was read, `ec` set when
// nothing could be (no locale: the game never sets one, so strtod reads '.' decimals too).
inline std::from_chars_result FromChars(const char* first, const char* last, double& value) {
#if defined(__cpp_lib_to_chars) || (defined(__GLIBCXX__) && __GNUC__ >= 11)
  return std::from_chars(first, last, value);
#else
  const std::string text(first, last);
  // strtod skips leading spaces and reads hex and "inf"; from_chars does neither.
  if (text.empty() || text[0] == ' ' || text[0] == '+' || text.find_first_of("xXiInN") != std::string::npos)
    return {first, std::errc::invalid_argument};
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end == text.c_str()) return {first, std::errc::invalid_argument};
  value = v;
  return {first + (end - text.c_str()), std::errc()};
#endif
}

}  // namespace vorna
