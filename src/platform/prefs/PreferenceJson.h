#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/prefs/MemoryPreferenceStore.h"

namespace vorna {

// The preferences' stored form, the same wherever they are kept (a file on the desktop, the
// browser's storage): one JSON object, texts as JSON strings and integers as JSON numbers.
struct PreferenceDocument {
  // False when the text is not a JSON object at all.
  bool object = false;
  MemoryPreferenceStore::Entries entries;
  // Keys that could not be taken (not a text or a 32-bit integer): the document is damaged.
  std::vector<std::string> skipped;
};

PreferenceDocument ParsePreferences(std::string_view text);
// The document for `entries`, with a final line break. A text that is not valid UTF-8 is written
// with replacement characters rather than stopping the other entries from being saved.
std::string WritePreferences(const MemoryPreferenceStore::Entries& entries);

// One write into what is stored now: every other key keeps the stored value (another copy of the
// game may have written it since this one read it), keys only `mine` holds are kept, and `key`
// takes `value`, except that with `keepHighest` a greater stored integer stays. Returns the
// entry's value afterwards.
MemoryPreferenceStore::Value MergeEntry(MemoryPreferenceStore::Entries& stored,
                                        const MemoryPreferenceStore::Entries& mine, std::string_view key,
                                        MemoryPreferenceStore::Value value, bool keepHighest);

}  // namespace vorna
