#include "platform/prefs/PreferenceStore.h"

namespace vorna {

PreferenceStore::~PreferenceStore() = default;

}  // namespace vorna
