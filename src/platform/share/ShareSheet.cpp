/*
 * Keeps the current sheet as a non-owning pointer; installing another does not delete the old one.
 */
#include "platform/share/ShareSheet.h"

namespace vorna {

ShareSheet::~ShareSheet() = default;

namespace {
ShareSheet* g_current = nullptr;
}  // namespace

ShareSheet* ShareSheet::Current() {
  return g_current;
}
void ShareSheet::SetCurrent(ShareSheet* sheet) {
  g_current = sheet;
}

}  // namespace vorna
