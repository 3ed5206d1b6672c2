#pragma once

// Checked contracts for engine and wiring invariants: VORNA_ASSERT(cond, "what to do") stops the
// program loudly (file:line, the condition, the advice) when `cond` is false, so a wiring mistake
// shows where it was made instead of as a quiet no-op much later. On in development builds; a
// build with NDEBUG (release) compiles the check away without evaluating `cond`.
#ifndef NDEBUG
#define VORNA_ASSERTS_ON 1
#define VORNA_ASSERT(cond, advice) \
  ((cond) ? static_cast<void>(0) : ::vorna::AssertFailed(__FILE__, __LINE__, #cond, advice))
#else
#define VORNA_ASSERTS_ON 0
#define VORNA_ASSERT(cond, advice) static_cast<void>(sizeof(static_cast<bool>(cond)))
#endif

namespace vorna {

// Writes the failed contract to stderr and aborts.
[[noreturn]] void AssertFailed(const char* file, int line, const char* condition, const char* advice);

}  // namespace vorna
