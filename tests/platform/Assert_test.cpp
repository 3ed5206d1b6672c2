#include "platform/engine/Assert.h"

#include <gtest/gtest.h>

#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "support/Harness.h"

using namespace vorna;

namespace {

int Evaluations(int& count) {
  return ++count;
}

}  // namespace

TEST(AssertDeathTest, AFailedContractNamesItsPlaceConditionAndAdviceAndStops) {
  if (!VORNA_ASSERTS_ON) GTEST_SKIP() << "contracts are compiled out of this build";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const int wired = 0;
  EXPECT_DEATH(
      VORNA_ASSERT(wired == 1, "wire it before the first frame"),
      "Assert_test\\.cpp:[0-9]+: VORNA_ASSERT\\(wired == 1\\) failed: wire it before the first frame");
  // A contract that holds costs one evaluation and nothing else.
  int count = 0;
  VORNA_ASSERT(Evaluations(count) == 1, "evaluated once");
  EXPECT_EQ(count, 1);
}

TEST(AssertDeathTest, InstantiatingUnderATemplateIsAWiringMistake) {
  if (!VORNA_ASSERTS_ON) GTEST_SKIP() << "contracts are compiled out of this build";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  test::Harness h;
  SceneObject tmpl("Row");
  SceneObject detached("Detached");
  EXPECT_DEATH(h.engine().Instantiate(tmpl, &detached),
               "VORNA_ASSERT\\(!parent \\|\\| parent->engine\\(\\) == this\\)");
  // Under an object of the scene, or as a root, it is fine.
  EXPECT_NE(h.engine().Instantiate(tmpl, h.engine().CreateObject("Holder")), nullptr);
  EXPECT_NE(h.engine().Instantiate(tmpl, nullptr), nullptr);
}
