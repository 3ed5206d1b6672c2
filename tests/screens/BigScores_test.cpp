// The largest best score a file can hold, on every card that shows it, at three screen shapes: the
// number shows whole, inside its box and its backing, clear of its caption.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "flow/SEventManager.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/UIRect.h"
#include "platform/ui/UIText.h"
#include "screens/StartFixture.h"

using namespace vorna;

namespace {

bool Inside(const RectF& inner, const RectF& outer) {
  const float e = 0.5f;
  return inner.x >= outer.x - e && inner.y >= outer.y - e && inner.x + inner.w <= outer.x + outer.w + e &&
         inner.y + inner.h <= outer.y + outer.h + e;
}

}  // namespace

class BigScores : public test::StartFixture {
 protected:
  RectF RectOf(const std::string& path) {
    SceneObject* obj = Find(path);
    EXPECT_NE(obj, nullptr) << path;
    auto r = obj ? obj->GetComponent<UIRect>()->ScreenRect() : std::nullopt;
    EXPECT_TRUE(r.has_value()) << path;
    return r.value_or(RectF{});
  }
  // The number at `text` fits its own box (as the fonts measure it) and the box lies on `backing`.
  void ExpectWhole(const std::string& text, const std::string& backing) {
    SCOPED_TRACE(text);
    auto* widget = Find(text)->GetComponent<UIText>();
    const std::string best = std::to_string(std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(widget->text(), best);
    EXPECT_EQ(widget->shownText(), best) << "drawn whole, not cut";
    const RectF box = RectOf(text);
    const Vec2 size = UITextCache::Measure(widget->shownText(), {widget->shownPixelSize(), widget->bold, 0});
    EXPECT_GT(size.x, 0);
    EXPECT_LE(size.x, box.w);
    EXPECT_TRUE(Inside(box, RectOf(backing)));
  }
};

TEST_F(BigScores, TheHighestBestScoreFitsTheStartCardTheHudAndTheResultCard) {
  struct Screen {
    int w, h;
  };
  for (Screen s : {Screen{1080, 1920}, Screen{1125, 2436}, Screen{1536, 2048}}) {
    SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
    Reset();
    prefs->SetInt("MAX_SCORE", std::numeric_limits<std::int32_t>::max());
    Launch(s.w, s.h, test::Harness::Backend::Software);
    harness().Step(2);
    ExpectWhole("Panel_Start/Image_Best_Score_BG/Text_Best_Score", "Panel_Start/Image_Best_Score_BG");

    Click("Panel_Start/Button_Start");
    harness().Step(5);
    ASSERT_NE(Find("Panel_Game"), nullptr);
    ExpectWhole("Panel_Game/Panel_Score/Text_Best_Score", "Panel_Game/Panel_Score/Image_Best_BG");

    SEventManager::FireEvent(SEventManager::EVENT::UI_ACTIVE_RESULT);
    harness().Step(3);
    ExpectWhole("Panel_Result/Panel_Score/Text_Best_Score", "Panel_Result/Panel_Score/Image_Best_BG");
    const RectF caption = RectOf("Panel_Result/Panel_Score/Text_Best_Caption");
    const RectF number = RectOf("Panel_Result/Panel_Score/Text_Best_Score");
    EXPECT_LE(caption.x + caption.w, number.x) << "the caption's box runs into the number's";
  }
}
