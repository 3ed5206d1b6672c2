#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>

#include "platform/ui/UIImage.h"
#include "platform/ui/UIInputField.h"
#include "platform/ui/UiPixels.h"
#include "platform/ui/UiRig.h"

using namespace vorna;
using test::UiRig;

namespace {

struct FieldRig : UiRig {
  SceneObject* fieldObject;
  UIInputField* field;
  std::vector<std::string> changes;
  std::vector<std::string> ends;

  explicit FieldRig(test::Harness::Backend backend = test::Harness::Backend::Null)
      : UiRig(540, 960, backend) {
    SceneObject* panel = Add(canvasObject, "Panel_Input_Nickname", UIRect::Stretch());
    fieldObject = Add(panel, "InputField_Nickname", UIRect({0.5f, 0.5f}, {0, -300}, {800, 140}));
    fieldObject->AddComponent<UIImage>(Color{1, 1, 1, 1}, 24);
    field = fieldObject->AddComponent<UIInputField>();
    field->placeholder = "Nickname";
    field->onValueChanged = [this](const std::string& t) { changes.push_back(t); };
    field->onEndEdit = [this](const std::string& t) { ends.push_back(t); };
  }
  // What the desktop loop does with SDL's text and key events.
  void Type(std::string_view text) {
    for (Overlay* o : h.engine().overlays()) o->OnTextInput(text);
  }
  void Compose(std::string_view text) {
    for (Overlay* o : h.engine().overlays()) o->OnTextEditing(text, 0);
  }
  void Key(vorna::Key key) {
    for (Overlay* o : h.engine().overlays()) o->OnKey(key);
  }
  void Focus() { Tap(Center(fieldObject)); }
};

}  // namespace

TEST(UIInputField, ClickFocusesAndEnterOrAPressElsewhereEndsTheEditing) {
  FieldRig rig;
  rig.Type("lost");  // nobody is focused yet
  EXPECT_EQ(rig.field->text(), "");
  rig.Focus();
  ASSERT_TRUE(rig.field->isFocused());
  EXPECT_EQ(rig.canvas->focusedField(), rig.field);
  // The caret blinks: the loop sleeps until its next change instead of drawing every frame.
  EXPECT_FALSE(rig.canvas->Animating());
  EXPECT_GT(rig.canvas->SecondsToNextChange(), 0);
  EXPECT_LE(rig.canvas->SecondsToNextChange(), 0.5);
  rig.Type("Neo");
  rig.Key(Key::Return);
  EXPECT_FALSE(rig.field->isFocused());
  EXPECT_LT(rig.canvas->SecondsToNextChange(), 0);
  rig.Type("X");
  EXPECT_EQ(rig.field->text(), "Neo");
  EXPECT_EQ(rig.ends, (std::vector<std::string>{"Neo"}));

  rig.Focus();
  rig.Type("1");
  rig.Tap({20, 20});  // empty canvas: the press goes on to the world and the field lets go
  EXPECT_FALSE(rig.field->isFocused());
  EXPECT_EQ(rig.ends, (std::vector<std::string>{"Neo", "Neo1"}));
  EXPECT_EQ(rig.changes, (std::vector<std::string>{"Neo", "Neo1"}));  // one change per input event
}

TEST(UIInputField, TypingAndBackspaceWorkOnWholeCharacters) {
  struct Case {
    const char* what;
    std::vector<std::string> steps;  // "\b" is Backspace
    std::string want;
  };
  const Case cases[] = {
      {"letters and a digit", {"Player", "1"}, "Player1"},
      {"CJK, one back", {"排行榜", "\b"}, "排行"},
      {"two-byte letter", {"é", "\b"}, ""},
      {"emoji (four bytes)", {"a😀", "\b"}, "a"},
      {"back on empty", {"\b", "\b", "z"}, "z"},
      {"broken bytes from outside are dropped", {"a\xff", "\xc3", "b\xe6\x8e"}, "ab"},
      {"one line only", {"x\ny\tz\x7f"}, "xyz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FieldRig rig;
    rig.Focus();
    for (const std::string& s : c.steps) {
      if (s == "\b")
        rig.Key(Key::Backspace);
      else
        rig.Type(s);
    }
    EXPECT_EQ(rig.field->text(), c.want);
    // Whatever happened, every change handed out was valid UTF-8 and ended as the field did.
    if (!rig.changes.empty()) {
      EXPECT_EQ(rig.changes.back(), c.want);
    }
  }
}

TEST(UIInputField, CharacterLimitCountsUtf16Units) {
  struct Case {
    int limit;
    std::vector<std::string> typed;
    std::string want;
  };
  const Case cases[] = {
      {10, {"abcdefghijk"}, "abcdefghij"},
      {10, {"排行榜排行榜排行榜排", "排"}, "排行榜排行榜排行榜排"},
      {3, {"a😀😀"}, "a😀"},          // an emoji is two units
      {2, {"a", "😀", "b"}, "ab"},  // one unit left is not enough for an emoji
      {0, {std::string(300, 'q')}, std::string(300, 'q')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    FieldRig rig;
    rig.field->characterLimit = c.limit;
    rig.Focus();
    for (const std::string& s : c.typed) rig.Type(s);
    EXPECT_EQ(rig.field->text(), c.want);
  }
  FieldRig rig;
  rig.field->characterLimit = 4;
  rig.field->SetText("abc😀");  // code may not overfill it either
  EXPECT_EQ(rig.field->text(), "abc");
  EXPECT_TRUE(rig.changes.empty());
}

TEST(UIInputField, CompositionShowsUntilCommittedAndKeepsBackspace) {
  FieldRig rig;
  rig.Compose("ni");
  EXPECT_EQ(rig.field->composition(), "");  // not editing
  rig.Focus();
  rig.Type("A");
  rig.Compose("ni");
  EXPECT_EQ(rig.field->composition(), "ni");
  EXPECT_EQ(rig.field->text(), "A");
  rig.Key(Key::Backspace);  // the input method edits its own composition
  EXPECT_EQ(rig.field->text(), "A");
  rig.Type("你");
  EXPECT_EQ(rig.field->composition(), "");
  EXPECT_EQ(rig.field->text(), "A你");
  rig.h.Step();  // drawing with a composition must not trip anything either
  rig.Compose("hao");
  rig.h.Step();
  rig.Key(Key::Return);
  EXPECT_EQ(rig.field->composition(), "");
  EXPECT_EQ(rig.ends, (std::vector<std::string>{"A你"}));
}

TEST(UIInputField, FocusFollowsTheFieldsOnScreen) {
  FieldRig rig;
  SceneObject* secondObject = rig.Add(rig.canvasObject, "Second", UIRect({0.5f, 0.5f}, {0, 300}, {800, 140}));
  auto* second = secondObject->AddComponent<UIInputField>();
  rig.Focus();
  rig.Tap(rig.Center(secondObject));
  EXPECT_FALSE(rig.field->isFocused());
  EXPECT_TRUE(second->isFocused());
  rig.Type("b");
  EXPECT_EQ(second->text(), "b");
  EXPECT_EQ(rig.field->text(), "");

  rig.Focus();
  rig.Type("a");
  rig.fieldObject->parent()->SetActive(false);  // the panel closes while the player types
  rig.h.Step();
  EXPECT_FALSE(rig.field->isFocused());
  EXPECT_EQ(rig.canvas->focusedField(), nullptr);
  rig.Type("zzz");
  EXPECT_EQ(rig.field->text(), "a");
  EXPECT_EQ(rig.ends, (std::vector<std::string>{"", "a"}));  // first when the other field took over

  rig.fieldObject->parent()->SetActive(true);
  rig.Focus();
  rig.h.engine().DestroyNow(rig.fieldObject);  // destroyed while editing
  EXPECT_EQ(rig.canvas->focusedField(), nullptr);
  rig.Type("q");
  rig.h.Step();
}

TEST(UIInputField, StartsAndStopsSdlTextInputWithTheFocus) {
  FieldRig rig(test::Harness::Backend::Software);
  ASSERT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u);
  EXPECT_FALSE(SDL_IsTextInputActive());  // no field focused: no input method
  rig.Focus();
  EXPECT_TRUE(SDL_IsTextInputActive());
  rig.Key(Key::Return);
  EXPECT_FALSE(SDL_IsTextInputActive());
}

TEST(UIInputField, CaretBlinksAndPlaceholderShowsWhileEmpty) {
  FieldRig rig(test::Harness::Backend::Software);
  auto r = *rig.canvas->ScreenRectOf(rig.fieldObject);
  // The strip where the caret of an empty field stands, just inside the left padding.
  const int caretX = static_cast<int>(r.x + rig.field->padding * rig.canvas->scale());
  auto darkIn = [&](RectI area) {
    ImageRGB img;
    EXPECT_TRUE(rig.h.renderer().ReadPixels(area, img));
    int dark = 0;
    for (std::size_t i = 0; i < img.rgb.size(); i += 3) dark += img.rgb[i] < 100 && img.rgb[i + 2] < 100;
    return dark;
  };
  const RectI caretStrip{caretX - 1, static_cast<int>(r.y + r.h / 2 - 5), 4, 10};
  const RectI placeholderArea{caretX + 4, static_cast<int>(r.y + 10), 150, static_cast<int>(r.h - 20)};
  rig.h.Step();
  EXPECT_EQ(darkIn(caretStrip), 0);
  ImageRGB img;
  rig.h.renderer().ReadPixels(placeholderArea, img);
  bool grey = false;  // placeholder glyphs are grey, not black and not the white background
  for (std::size_t i = 0; i < img.rgb.size(); i += 3) grey |= img.rgb[i] > 120 && img.rgb[i] < 200;
  EXPECT_TRUE(grey);

  rig.Focus();  // drawn in the frame of the release: caret on
  EXPECT_GT(darkIn(caretStrip), 0);
  rig.h.Step(15);
  EXPECT_GT(darkIn(caretStrip), 0);
  rig.h.Step(30);  // 0.75 s after focus: off
  EXPECT_EQ(darkIn(caretStrip), 0);
  rig.h.Step(30);
  EXPECT_GT(darkIn(caretStrip), 0);
}

TEST(UIInputField, LongTextKeepsItsEndInViewAndStaysInsideTheField) {
  FieldRig rig(test::Harness::Backend::Software);
  rig.Focus();
  rig.Type(std::string(60, 'W'));
  rig.h.Step();
  const RectF r = *rig.canvas->ScreenRectOf(rig.fieldObject);
  const int y = static_cast<int>(r.y), h = static_cast<int>(r.h);
  const Color bg = rig.h.engine().clearColor;
  const Color32 b = bg.ToBytes();
  // Nothing of the text spills over either side.
  EXPECT_FALSE(test::InkBox(rig.h.renderer(), {0, y, static_cast<int>(r.x) - 1, h}, b.r, b.g, b.b));
  const int right = static_cast<int>(std::ceil(r.x + r.w)) + 1;
  EXPECT_FALSE(test::InkBox(rig.h.renderer(), {right, y, 540 - right, h}, b.r, b.g, b.b));
  // The caret, at the end of the text, sits at the right end of the writing area.
  const int innerRight = static_cast<int>(r.x + r.w - rig.field->padding * rig.canvas->scale());
  ImageRGB img;
  ASSERT_TRUE(rig.h.renderer().ReadPixels({innerRight - 4, static_cast<int>(r.y + r.h / 2) - 3, 4, 6}, img));
  int dark = 0;
  for (std::size_t i = 0; i < img.rgb.size(); i += 3) dark += img.rgb[i] < 60;
  EXPECT_GT(dark, 6);
}

TEST(UIInputField, TheBlinkingCaretCostsTwoFramesASecondAndTheLoopSleepsBetween) {
  FieldRig rig;
  rig.Focus();
  Engine& e = rig.h.engine();
  while (e.WantsFrames()) rig.h.Step();  // the focus settles
  std::vector<long long> drawnAt;
  for (int i = 0; i < 120; ++i) {  // two seconds at the fixed step
    if (!e.WantsFrames()) {
      // Asleep, the loop would wake no later than the caret's next change.
      const double next = e.SecondsToNextSnooze();
      ASSERT_GE(next, 0);
      ASSERT_LE(next, 0.5 + 1e-9);
    }
    rig.h.Step();
    if (e.lastFrameDrawn()) drawnAt.push_back(i);
  }
  ASSERT_EQ(drawnAt.size(), 4u);
  for (std::size_t k = 1; k < drawnAt.size(); ++k) EXPECT_EQ(drawnAt[k] - drawnAt[k - 1], 30);
}
