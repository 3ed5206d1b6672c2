/*
 * Keeps the current opener in a bare pointer that SetCurrent replaces without deleting the
 * previous one.
 */
#include "platform/share/UrlOpener.h"

namespace vorna {

UrlOpener::~UrlOpener() = default;

namespace {
UrlOpener* g_current = nullptr;
}  // namespace

UrlOpener* UrlOpener::Current() {
  return g_current;
}
void UrlOpener::SetCurrent(UrlOpener* opener) {
  g_current = opener;
}

}  // namespace vorna
