// What a hidden panel draws is made on spare frames before it shows: the frame that shows it
// rasterises none of its texts and makes no copy of its art, its pixels are those of a panel shown
// unprepared, and no work is done while the frame has no time left or the renderer draws no pixels.
#include <gtest/gtest.h>

#include <vector>

#include "platform/backends/sdl/SdlRenderer.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIText.h"
#include "platform/ui/UiRig.h"

using namespace vorna;
using test::UiRig;

namespace {

using Backend = test::Harness::Backend;

// A board-like label that is always shown, and a hidden card with a title, a nested hint that
// needs the CJK face, and a button label.
struct CardRig : UiRig {
  SceneObject* card;
  std::vector<UIText*> cardTexts;
  explicit CardRig(Backend backend = Backend::Software) : UiRig(540, 960, backend) {
    h.engine().clearColor = {0.1f, 0.1f, 0.2f, 1};
    Add(canvasObject, "Score", UIRect({0.5f, 0.1f}, {0, 0}, {600, 120}))->AddComponent<UIText>("1250", 90);
    card = Add(canvasObject, "Card", UIRect::Stretch());
    SceneObject* body = Add(card, "Body", UIRect({0.5f, 0.5f}, {0, 0}, {900, 900}));
    body->AddComponent<UIImage>(Color{0.9f, 0.85f, 0.7f, 0.9f}, 48.0f);  // rounded corners: art
    cardTexts.push_back(
        Add(body, "Title", UIRect({0.5f, 0.2f}, {0, 0}, {800, 140}))->AddComponent<UIText>("GAME OVER", 96));
    cardTexts.push_back(Add(body, "Hint", UIRect({0.5f, 0.5f}, {0, 0}, {820, 60}))
                            ->AddComponent<UIText>("Letters, digits or 汉字 · up to 10", 36));
    cardTexts.push_back(
        Add(body, "Ok", UIRect({0.5f, 0.8f}, {0, 0}, {300, 100}))->AddComponent<UIText>("OK", 60));
    card->SetActive(false);
  }
  std::vector<int> Renders() const {
    std::vector<int> n;
    for (const UIText* t : cardTexts) n.push_back(t->renderCount());
    return n;
  }
  // Copies the software renderer has made so far.
  long long Copies() {
    auto* r = dynamic_cast<SdlRenderer*>(&h.renderer());
    EXPECT_NE(r, nullptr);
    return r ? r->copiesMade() : 0;
  }
  ImageRGB Frame() {
    ImageRGB out;
    EXPECT_TRUE(h.engine().ReadFrame({0, 0, 540, 960}, out));
    return out;
  }
};

}  // namespace

TEST(UIPrepare, AHiddenPanelsTextsAndArtAreReadyBeforeItShowsWithTheSamePixels) {
  CardRig unprepared;
  unprepared.h.Step(3);
  const long long unpreparedBefore = unprepared.Copies();
  unprepared.card->SetActive(true);
  unprepared.h.Step();
  EXPECT_GT(unprepared.Copies(), unpreparedBefore) << "a card shown unprepared makes its copies as it opens";
  const ImageRGB want = unprepared.Frame();

  CardRig rig;
  rig.canvas->SetPrepareBudget(1.0);  // all of it in the first frame
  rig.canvas->PrepareWhileHidden(rig.card);
  rig.h.Step();
  EXPECT_EQ(rig.canvas->preparing(), 0u);
  EXPECT_EQ(rig.Renders(), (std::vector<int>{1, 1, 1}));
  rig.h.Step(2);
  const long long before = rig.Copies();
  rig.card->SetActive(true);
  rig.h.Step();
  // Drawn from the caches: nothing rasterised or copied when the card opened.
  EXPECT_EQ(rig.Renders(), (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(rig.Copies(), before);
  const ImageRGB got = rig.Frame();
  ASSERT_EQ(got.rgb.size(), want.rgb.size());
  EXPECT_TRUE(got.rgb == want.rgb);
}

TEST(UIPrepare, NothingIsPreparedWithoutTimeToSpareOrWithoutPixels) {
  {
    SCOPED_TRACE("no time to spare");
    CardRig rig;
    rig.canvas->SetPrepareBudget(0);
    rig.canvas->PrepareWhileHidden(rig.card);
    rig.h.Step(5);
    EXPECT_EQ(rig.Renders(), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(rig.canvas->preparing(), 1u);
    // Time to spare comes back: the work is done.
    rig.canvas->SetPrepareBudget(1.0);
    rig.h.Step();
    EXPECT_EQ(rig.Renders(), (std::vector<int>{1, 1, 1}));
  }
  {
    SCOPED_TRACE("a renderer that draws no pixels");
    CardRig rig(Backend::Null);
    rig.canvas->SetPrepareBudget(1.0);
    rig.canvas->PrepareWhileHidden(rig.card);
    rig.h.Step(5);
    EXPECT_EQ(rig.Renders(), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(rig.canvas->preparing(), 1u);
  }
}
