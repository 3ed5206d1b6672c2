#include "platform/engine/Assert.h"

#include <cstdio>
#include <cstdlib>

namespace vorna {

void AssertFailed(const char* file, int line, const char* condition, const char* advice) {
  // Straight to stderr, unbuffered: the log may be the thing that is miswired.
  std::fprintf(stderr, "%s:%d: VORNA_ASSERT(%s) failed: %s\n", file, line, condition, advice);
  std::fflush(stderr);
  std::abort();
}

}  // namespace vorna
