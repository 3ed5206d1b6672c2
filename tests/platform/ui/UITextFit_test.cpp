// Text that fits its box (shrinking, ellipsis) and fonts that cover every script a player types.
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/UIFonts.h"
#include "platform/ui/UIInputField.h"
#include "platform/ui/UIText.h"
#include "platform/ui/UiPixels.h"
#include "platform/ui/UiRig.h"

using namespace vorna;
using test::InkBox;
using test::UiRig;

namespace {

// Each test builds a small UI scene, steps it so that a frame fits and draws the text, then
// compares what the component reports (shown string, pixel size, render count) with where ink
// lands on the screen. FitRig holds the scene for a single label, and the nickname test builds its
// own with an input field. Fields such as minFontSize are set before the step, because results are
// read only once a frame has used them. The font chain test draws nothing and asks the faces
// directly.
constexpr std::string_view kEllipsis = "\u2026";

// One text in a box of the given width at scale 1 (1080x1920), white on black.
struct FitRig : UiRig {
  SceneObject* label;
  UIText* text;
  FitRig(std::string s, float boxWidth, float fontSize, TextFit fit, bool bold = false)
      : UiRig(1080, 1920, test::Harness::Backend::Software) {
    // Must stay the same black as the 0, 0, 0 handed to InkBox, or the background itself would
    // count as ink.
    h.engine().clearColor = {0, 0, 0, 1};
    SceneObject* panel = Add(canvasObject, "Panel", UIRect::Stretch());
    label = Add(panel, "Text", UIRect({0.5f, 0.5f}, {0, 0}, {boxWidth, fontSize * 2}));
    text = label->AddComponent<UIText>(std::move(s), fontSize);
    text->fit = fit;
    text->bold = bold;
    // Text starts at the box's left edge, so a string that is too wide runs out on the right,
    // where the tests compare ink->x + ink->w with the box.
    text->hAlign = TextHAlign::Left;
  }
  RectI Box() {
    // The rectangle is dereferenced unchecked, so the label must be one the canvas can place.
    RectF r = *canvas->ScreenRectOf(label);
    return {static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.w), static_cast<int>(r.h)};
  }
  // Ink anywhere on the label's rows, so text that spills sideways is seen.
  std::optional<RectI> RowInk() {
    RectI b = Box();
    // Comes back empty when nothing but background is in the band, which the test of a lone
    // missing glyph relies on.
    return InkBox(h.renderer(), {0, b.y, h.renderer().width(), b.h}, 0, 0, 0);
  }
};

// Works on bytes: the ellipsis takes three in UTF-8. The size check comes first because a shorter
// string would make the subtraction wrap and compare() throw.
bool EndsWithEllipsis(const std::string& s) {
  return s.size() >= kEllipsis.size() &&
         s.compare(s.size() - kEllipsis.size(), kEllipsis.size(), kEllipsis) == 0;
}

}  // namespace

TEST(UITextFit, ShrinkKeepsEveryNumberWholeInsideItsBox) {
  struct Case {
    const char* number;
    float box, fontSize;
    bool shrinks;
  };
  // The boxes of the game: the rank row's score, the HUD's best-score pill, the result card's best
  // score, the start card and the HUD's running score.
  const Case cases[] = {
      {"0", 230, 48, false},         {"98765", 230, 48, false},       {"2147483647", 230, 48, true},
      {"2147483647", 230, 64, true}, {"2147483647", 300, 72, true},   {"2147483647", 600, 150, true},
      {"1250", 600, 150, false},     {"-2147483648", 600, 150, true}, {"2147483647", 1000, 168, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.number << " in " << c.box << " at " << c.fontSize);
    FitRig rig(c.number, c.box, c.fontSize, TextFit::Shrink, true);
    rig.h.Step();
    EXPECT_EQ(rig.text->shownText(), c.number) << "a number is never cut";
    // Checked in both directions: "98765" at 48 in a box of 230 must not get smaller, while
    // "2147483647" there must.
    EXPECT_EQ(rig.text->shownPixelSize() < c.fontSize, c.shrinks);
    const RectI box = rig.Box();
    auto ink = rig.RowInk();
    ASSERT_TRUE(ink);
    EXPECT_GE(ink->x, box.x);
    EXPECT_LE(ink->x + ink->w, box.x + box.w);
    // It shrinks no further than it must: the number fills most of its box.
    if (c.shrinks) {
      // For a box of 230 the ink must be wider than 184 pixels. Numbers that did not shrink are
      // exempt, since a lone "0" rightly fills little.
      EXPECT_GT(ink->w, box.w * 0.8);
    }
  }
}

TEST(UITextFit, EllipsisCutsANameToItsBoxBeforeItIsDrawn) {
  struct Case {
    const char* what;
    std::string name;
    bool cut;
    bool fills;  // cut for its width, so what shows fills most of the box
  };
  // The last two names are cut yet leave little ink: one ends early at its line break, and a cut
  // among the forty spaces goes back to the last letter. Hence cut is true and fills is false.
  const Case cases[] = {
      {"short", "Ann", false, false},
      {"ten wide letters", "WWWWWWWWWW", true, true},
      {"ten ideographs", "玩家一二三四五六七八", true, true},
      {"Hangul", "한국어닉네임테스트입니다", true, true},
      {"ten thousand characters", std::string(10000, 'W'), true, true},
      {"a line break", "Ann\nBob", true, false},
      {"spaces before the cut", "Ann " + std::string(40, ' ') + "Bob", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FitRig rig(c.name, 436, 46, TextFit::Ellipsis);
    rig.h.Step();
    const std::string& shown = rig.text->shownText();
    EXPECT_EQ(EndsWithEllipsis(shown), c.cut) << shown;
    if (c.cut) {
      const std::string kept = shown.substr(0, shown.size() - kEllipsis.size());
      EXPECT_EQ(c.name.compare(0, kept.size(), kept), 0) << "what shows is the start of the name";
      EXPECT_TRUE(kept.empty() || kept.back() != ' ') << "no blank before the ellipsis";
      // Counted in bytes with the ellipsis included, so ten thousand letters must come down to
      // fewer than 200.
      EXPECT_LT(shown.size(), 200u) << "only what fits is kept";
    } else {
      EXPECT_EQ(shown, c.name);
    }
    EXPECT_EQ(rig.text->shownPixelSize(), 46) << "a cut name keeps its size";
    // Trying out cuts must not rasterise anything: only the final string is drawn, once.
    EXPECT_EQ(rig.text->renderCount(), 1);
    const RectI box = rig.Box();
    auto ink = rig.RowInk();
    ASSERT_TRUE(ink);
    EXPECT_GE(ink->x, box.x);
    EXPECT_LE(ink->x + ink->w, box.x + box.w);
    if (c.fills) {
      // With a box of 436 the ink must be wider than about 305 pixels.
      EXPECT_GT(ink->w, box.w * 0.7) << "the cut is not shorter than it must be";
    }
  }
}

TEST(UITextFit, AShrinkingTextStopsAtItsFloorAndIsCutThere) {
  FitRig rig(std::string(60, '9'), 300, 90, TextFit::Shrink, true);
  // Sixty digits in 300 pixels would have 5 pixels each, far too few at size 45, so shrinking has
  // to hit the floor and the ellipsis must do the rest.
  rig.text->minFontSize = 45;
  rig.h.Step();
  EXPECT_EQ(rig.text->shownPixelSize(), 45);
  EXPECT_TRUE(EndsWithEllipsis(rig.text->shownText()));
  auto ink = rig.RowInk();
  ASSERT_TRUE(ink);
  EXPECT_LE(ink->x + ink->w, rig.Box().x + rig.Box().w);
}

TEST(UITextFit, FittingFollowsTheTextTheBoxAndTheScreenScale) {
  FitRig rig("2147483647", 700, 150, TextFit::Shrink, true);
  rig.h.Step();
  const int atFull = rig.text->shownPixelSize();
  EXPECT_LT(atFull, 150);
  // One digit fits at full size, so fitting has to start again from fontSize and not from the last
  // shrunken size.
  rig.text->SetText("7");
  rig.h.Step();
  EXPECT_EQ(rig.text->shownPixelSize(), 150);
  rig.text->SetText("2147483647");
  // Text and box change before the same frame. The number is the one fitted at 700, so a size
  // remembered for that string alone would be too large for 500.
  rig.label->GetComponent<UIRect>()->sizeDelta.x = 500;
  rig.h.Step();
  EXPECT_LT(rig.text->shownPixelSize(), atFull);
  const int renders = rig.text->renderCount();
  rig.h.Step(5);
  EXPECT_EQ(rig.text->renderCount(), renders) << "an unchanged text is fitted and drawn once";
  // Half the canvas scale: half the pixels, the same fit.
  rig.canvasObject->SetLocalScale({0.5f, 0.5f, 1});
  // The 500 wide box now covers 250 screen pixels, and the number must still show whole.
  rig.h.Step();
  EXPECT_EQ(rig.text->shownText(), "2147483647");
}

TEST(UITextFit, TheFontChainFromFontconfigCoversEveryScriptAPlayerTypes) {
  const UIFonts::Paths paths = UIFonts::DefaultPaths();
  ASSERT_GE(paths.regular.size(), 3u);
  // One slot index serves both weights, so the two lists must be equally long.
  ASSERT_EQ(paths.regular.size(), paths.bold.size());
  EXPECT_NE(paths.regular[0].path.find("DejaVuSans"), std::string::npos) << paths.regular[0].path;
  struct Sample {
    const char* script;
    char32_t cp;
  };
  const Sample samples[] = {
      {"Latin", U'A'},       {"Chinese", U'\u4E2D'},   {"Japanese kana", U'\u304B'},
      {"Korean", U'\uD55C'}, {"emoji", U'\U0001F600'}, {"heart", U'\u2764'},
  };
  for (bool bold : {false, true})
    for (const Sample& s : samples) {
      SCOPED_TRACE(testing::Message() << s.script << (bold ? " bold" : ""));
      bool found = false;
      // One face anywhere in the chain is enough. A slot may yield no face, in which case the
      // search moves on to the next.
      for (std::size_t slot = 0; slot < UIFonts::Get().chainLength() && !found; ++slot)
        if (FontFace* f = UIFonts::Get().Font(slot, bold, 40)) found = f->HasGlyph(s.cp);
      EXPECT_TRUE(found);
    }
}

TEST(UITextFit, AGlyphNoFontHasIsLeftOutNotDrawnAsABox) {
  // U+10FFFD is a private-use code point no installed font draws.
  struct Case {
    const char* what;
    std::string with, without;
  };
  const Case cases[] = {
      {"alone", "\U0010FFFD", ""},
      {"between letters", "A\U0010FFFDB", "AB"},
      {"after Hangul and an emoji", "한\U0001F600\U0010FFFD", "한\U0001F600"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Overflow neither shrinks nor cuts, so any difference in width between the two rigs comes
    // from the missing glyph.
    FitRig with(c.with, 800, 80, TextFit::Overflow);
    with.h.Step();
    auto inkWith = with.RowInk();
    if (c.without.empty()) {
      EXPECT_FALSE(inkWith);
      // An empty text has no ink to compare widths with.
      continue;
    }
    FitRig without(c.without, 800, 80, TextFit::Overflow);
    without.h.Step();
    auto inkWithout = without.RowInk();
    ASSERT_TRUE(inkWith && inkWithout);
    // Between "A" and "B" this catches a gap as well as a box. At the end of a string only a box
    // would show, as a blank advance adds no ink.
    EXPECT_EQ(inkWith->w, inkWithout->w);
  }
}

TEST(UITextFit, TheNicknameFieldDrawsKoreanAndEmojiTypedIntoIt) {
  UiRig rig(1080, 1920, test::Harness::Backend::Software);
  rig.h.engine().clearColor = {0, 0, 0, 1};
  SceneObject* panel = rig.Add(rig.canvasObject, "Panel", UIRect::Stretch());
  SceneObject* obj = rig.Add(panel, "InputField_Nickname", UIRect({0.5f, 0.5f}, {0, 0}, {820, 150}));
  auto* field = obj->AddComponent<UIInputField>();
  field->textColor = {1, 1, 1, 1};
  // A black caret on the black background keeps it out of the ink measured below.
  field->caretColor = {0, 0, 0, 1};
  // The tap gives the field focus, which it needs before typed text is sent to it.
  rig.Tap(rig.Center(obj));
  ASSERT_TRUE(field->isFocused());
  auto r = *rig.canvas->ScreenRectOf(obj);
  const RectI area{static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.w),
                   static_cast<int>(r.h)};
  struct Case {
    const char* what;
    const char* typed;
    int minInkWidth;
  };
  const Case cases[] = {
      {"Hangul", "한글", 80},
      {"emoji", "\U0001F600\u2764", 70},
      {"both with Latin", "Kim한\U0001F600", 170},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases share this field, so it is emptied first; otherwise text() would still hold the
    // previous case's characters.
    field->SetText("");
    // What the desktop loop does with SDL's text events.
    for (Overlay* o : rig.h.engine().overlays()) o->OnTextInput(c.typed);
    rig.h.Step(2);
    EXPECT_EQ(field->text(), c.typed);
    auto ink = InkBox(rig.h.renderer(), area, 0, 0, 0);
    ASSERT_TRUE(ink);
    // text() holds the typed characters even if no font can draw them. A glyph that is left out
    // adds no width, so this minimum is what shows they were drawn.
    EXPECT_GE(ink->w, c.minInkWidth);
  }
}
