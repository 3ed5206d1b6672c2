/*
 * Checks the in-memory store's rules on a single key: a read of the wrong kind gives the default
 * and a warning, and a write of either kind takes over the entry.
 */
#include "platform/prefs/MemoryPreferenceStore.h"

#include <gtest/gtest.h>

#include "platform/engine/Log.h"

using vorna::LogCapture;
using vorna::LogLevel;
using vorna::MemoryPreferenceStore;

TEST(MemoryPreferenceStore, AKeyHoldsOneEntryOfOneKind) {
  MemoryPreferenceStore store;
  EXPECT_EQ(store.GetString("K", "dflt"), "dflt");
  EXPECT_EQ(store.GetInt("K", -3), -3);
  store.SetString("K", "text");
  EXPECT_EQ(store.GetString("K", "dflt"), "text");
  EXPECT_EQ(store.GetString("k", "dflt"), "dflt") << "keys are case-sensitive";
  {
    LogCapture cap;
    EXPECT_EQ(store.GetInt("K", 5), 5);
    EXPECT_EQ(cap.Texts(LogLevel::Warning).size(), 1u);
  }
  // A later write of the other kind replaces the entry.
  store.SetInt("K", 12);
  EXPECT_EQ(store.GetInt("K", 5), 12);
  EXPECT_EQ(store.GetString("K", "dflt"), "dflt");
  EXPECT_EQ(store.entries().size(), 1u);
  // SetString and SetInt make two writes to one entry; the reads, including the mismatched one,
  // are not counted.
  EXPECT_EQ(store.writeCount(), 2);
}
