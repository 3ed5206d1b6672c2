/*
 * Checks that a Registration ties a hook or overlay to its own lifetime, counting calls over
 * stepped frames to see whether it is still attached. Removal can come from assignment,
 * destruction or Reset, and a move hands that duty to the new holder. Registrations groups several
 * and releases them together.
 */
#include "platform/engine/Registration.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "platform/engine/Engine.h"
#include "support/Harness.h"

using namespace vorna;

namespace {

struct Counter : Overlay {};

}  // namespace

TEST(EngineRegistrations, HooksAndOverlaysRunForAsLongAsTheirRegistrationLives) {
  test::Harness h;
  Engine& e = h.engine();
  int early = 0, late = 0, replaced = 0;
  Counter overlay;
  Registration frame = e.AddFrameHook([&] { ++early; });
  // The optional lets the test end this registration by destroying it, where the overlay's is
  // ended with Reset().
  std::optional<Registration> present(e.AddBeforePresentHook([&] { ++late; }));
  Registration shown = e.AddOverlay(&overlay);
  h.Step(2);
  EXPECT_EQ(early, 2);
  EXPECT_EQ(late, 2);
  ASSERT_EQ(e.overlays().size(), 1u);

  // Assigning over a registration removes what it held first.
  frame = e.AddFrameHook([&] { ++replaced; });
  present.reset();
  shown.Reset();
  h.Step(2);
  EXPECT_EQ(early, 2);
  EXPECT_EQ(replaced, 2);
  EXPECT_EQ(late, 2);
  EXPECT_TRUE(e.overlays().empty());

  // A registration moved elsewhere is the one that counts.
  Registration moved = std::move(frame);
  // The moved-from object is inactive, so resetting it leaves the hook in place and the next step
  // raises the count from 2 to 3.
  EXPECT_FALSE(frame.active());
  frame.Reset();
  h.Step();
  EXPECT_EQ(replaced, 3);
  moved.Reset();
  h.Step();
  EXPECT_EQ(replaced, 3);
}

TEST(EngineRegistrations, ARegistrationThatOutlivesItsEngineRemovesNothing) {
  // Held by pointer so that the engine can be destroyed while both registrations still exist.
  auto h = std::make_unique<test::Harness>();
  Counter overlay;
  Registration hook = h->engine().AddFrameHook([] {});
  Registration shown = h->engine().AddOverlay(&overlay);
  h.reset();
  // Under the sanitizers, touching the gone engine here fails the run.
  hook.Reset();
  shown.Reset();
  EXPECT_FALSE(hook.active());
}

TEST(Registrations, ACopyStartsEmptyAndClearingGoesNewestFirst) {
  std::vector<int> removed;
  Registrations list;
  for (int i = 1; i <= 3; ++i) list.Add(Registration([&removed, i] { removed.push_back(i); }));
  // If a copy took over the removal callbacks, each could run twice, once from either list.
  Registrations copy(list);
  EXPECT_TRUE(copy.empty());
  copy.Clear();
  EXPECT_TRUE(removed.empty());
  list.Clear();
  EXPECT_EQ(removed, (std::vector<int>{3, 2, 1}));
  // Clearing empties the list, so a second call runs no callback again and the size stays 3.
  list.Clear();
  EXPECT_EQ(removed.size(), 3u);
}
