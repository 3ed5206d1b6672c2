/*
 * Arranges a leaderboard panel, text fields and buttons through a UiRig, puts them into chosen
 * states with simulated input and then inspects the rendered pixels. Two small helpers build
 * labels and buttons under fixed child names, which the pixel checks later use as lookup paths.
 * Input has to come before the capture with a frame stepped in between, because ReadPixels returns
 * what has been drawn. The widget states are checked last, while one button is still held.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/engine/Image.h"
#include "platform/engine/Texture.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIInputField.h"
#include "platform/ui/UIScrollView.h"
#include "platform/ui/UIText.h"
#include "platform/ui/UIVerticalLayout.h"
#include "platform/ui/UiPixels.h"
#include "platform/ui/UiRig.h"

using namespace vorna;
using test::UiRig;

namespace {

const Color kPanel{0.16f, 0.18f, 0.27f, 1};
const Color kAccent{0.98f, 0.62f, 0.18f, 1};
const Color kBlue{0.25f, 0.55f, 0.95f, 1};

SceneObject* Label(UiRig& rig, SceneObject* parent, const char* name, const UIRect& rect, const char* text,
                   float size, bool bold = false, TextHAlign align = TextHAlign::Center) {
  SceneObject* o = rig.Add(parent, name, rect);
  auto* t = o->AddComponent<UIText>(text, size);
  t->bold = bold;
  t->hAlign = align;
  return o;
}

// The caption is a child named "Text" stretched over the whole button. The lookup of
// "Button_Close/Text" and the font change on the disabled button both depend on that child being
// there.
SceneObject* Button(UiRig& rig, SceneObject* parent, const char* name, const UIRect& rect, const char* text,
                    Color c) {
  SceneObject* b = rig.Add(parent, name, rect);
  b->AddComponent<UIImage>(c, 40);
  b->AddComponent<UIButton>();
  Label(rig, b, "Text", UIRect::Stretch(), text, 56, true);
  return b;
}

}  // namespace

// Builds a canvas with a bit of everything, draws it with the software renderer and writes it to
// a PNG for a person to look at; the checks here make sure the picture is not empty where things are.
TEST(UIScreenshot, SampleCanvasDrawsEveryKindOfWidget) {
  UiRig rig(540, 960, test::Harness::Backend::Software);
  rig.h.engine().clearColor = {0.07f, 0.08f, 0.12f, 1};
  SceneObject* c = rig.canvasObject;
  SceneObject* panel = rig.Add(c, "Panel_Rank", UIRect({0.5f, 0.5f}, {0, 0}, {960, 1700}));
  panel->AddComponent<UIImage>(kPanel, 48);
  Label(rig, panel, "Title", UIRect({0.5f, 0}, {0, 90}, {900, 110}), "Leaderboard 排行榜", 72, true);
  Label(rig, panel, "Subtitle", UIRect({0.5f, 0}, {0, 175}, {900, 60}), "Top players this week · 本周", 40);

  SceneObject* view = rig.Add(panel, "Scroll View", UIRect({0.5f, 0}, {0, 230}, {860, 700}, {0.5f, 0}));
  view->AddComponent<UIImage>(Color{0.10f, 0.11f, 0.17f, 1}, 24);
  view->AddComponent<UIScrollView>();
  SceneObject* viewport = rig.Add(view, "Viewport", UIRect::Stretch(10, 10, 10, 10));
  // Both anchors start at the top left corner; moving anchorMax.x to 1 makes the content as wide
  // as the viewport. Its own height is 0, so the height has to come from the layout of the rows.
  UIRect top({0, 0}, {0, 0}, {0, 0}, {0, 0});
  top.anchorMax = {1, 0};
  SceneObject* content = rig.Add(viewport, "Content", top);
  content->AddComponent<UIVerticalLayout>()->spacing = 8;
  const char* names[] = {"Aiko", "李小龙", "Zoë", "玩家123", "Marco", "鈴木", "Nadia", "Player9"};
  // Row i starts at i * 108 (100 high plus 8 of spacing), so eight rows need 856 units in a
  // viewport of 680. Row 6 is cut at the lower edge and row 7 starts at 756, out of sight. The ink
  // checks below use rows 1 and 3, which are fully in view.
  for (int i = 0; i < 8; ++i) {
    SceneObject* row =
        rig.Add(content, ("Text_Object_" + std::to_string(i)).c_str(), UIRect({0, 0}, {0, 0}, {0, 100}));
    row->AddComponent<UIImage>(i % 2 ? Color{0.2f, 0.22f, 0.32f, 1} : Color{0.24f, 0.27f, 0.4f, 1}, 16);
    Label(rig, row, "Text_Rank", UIRect({0, 0.5f}, {30, 0}, {100, 100}, {0, 0.5f}),
          std::to_string(i + 1).c_str(), 48, true, TextHAlign::Left);
    Label(rig, row, "Text_Nickname", UIRect({0, 0.5f}, {150, 0}, {420, 100}, {0, 0.5f}), names[i], 48, false,
          TextHAlign::Left);
    Label(rig, row, "Text_Score", UIRect({1, 0.5f}, {-30, 0}, {250, 100}, {1, 0.5f}),
          std::to_string(2000 - i * 137).c_str(), 48, false, TextHAlign::Right);
  }

  SceneObject* field =
      rig.Add(panel, "InputField_Nickname", UIRect({0.5f, 0}, {0, 1010}, {860, 130}, {0.5f, 0}));
  field->AddComponent<UIImage>(Color{0.95f, 0.95f, 0.97f, 1}, 28);
  auto* input = field->AddComponent<UIInputField>();
  input->placeholder = "Enter a nickname";
  SceneObject* field2 =
      rig.Add(panel, "InputField_Empty", UIRect({0.5f, 0}, {0, 1160}, {860, 130}, {0.5f, 0}));
  field2->AddComponent<UIImage>(Color{0.95f, 0.95f, 0.97f, 1}, 28);
  field2->AddComponent<UIInputField>()->placeholder = "Enter a nickname";

  SceneObject* ok =
      Button(rig, panel, "Button_OK", UIRect({0.5f, 1}, {-220, -80}, {380, 150}, {0.5f, 1}), "OK", kAccent);
  SceneObject* close = Button(rig, panel, "Button_Close",
                              UIRect({0.5f, 1}, {220, -80}, {380, 150}, {0.5f, 1}), "Close 关闭", kBlue);
  SceneObject* icon = rig.Add(ok, "Image", UIRect({0, 0.5f}, {40, 0}, {70, 70}, {0, 0.5f}));
  icon->AddComponent<UIImage>(Textures::Circle(), Color{1, 1, 1, 0.9f});
  // Added to the canvas, not the panel: on a canvas 1920 units high the panel ends at 1810 and
  // this button starts at 1825.
  SceneObject* disabled =
      Button(rig, c, "Button_Disabled", UIRect({0.5f, 1}, {0, -15}, {500, 80}, {0.5f, 1}), "Disabled", kBlue);
  disabled->GetComponent<UIButton>()->interactable = false;
  disabled->GetComponentInChildren<UIText>()->fontSize = 40;

  // Pointer 1 stays down through the tap and the typing that follow, so the capture and the
  // IsPressed check both see the button held.
  rig.Down(rig.Center(close), 1);  // a second finger holds it: drawn pressed
  rig.h.Step();
  rig.Tap(rig.Center(field));  // focus the first field and type into it, composing the last bit
  for (Overlay* o : rig.h.engine().overlays()) o->OnTextInput("Player1 玩家");
  // Composed text is not yet part of the field's value, which is why the check of text() at the
  // end expects no "ni".
  for (Overlay* o : rig.h.engine().overlays()) o->OnTextEditing("ni", 0);
  rig.h.Step();

  ImageRGB shot;
  ASSERT_TRUE(rig.h.renderer().ReadPixels({0, 0, 540, 960}, shot));
  const std::string path = (std::filesystem::temp_directory_path() / "vornaline_ui_sample.png").string();
  std::string error;
  ASSERT_TRUE(SavePng(shot, path, &error)) << error;
  EXPECT_GT(std::filesystem::file_size(path), 1000u);

  // Ink where the texts are (light glyphs on the dark panel or rows).
  for (const char* p : {"Title", "Subtitle", "Scroll View/Viewport/Content/Text_Object_1/Text_Nickname",
                        "Scroll View/Viewport/Content/Text_Object_3/Text_Nickname", "Button_Close/Text"}) {
    SCOPED_TRACE(p);
    SceneObject* o = panel->Find(p);
    ASSERT_NE(o, nullptr);
    const RectF r = *rig.canvas->ScreenRectOf(o);
    ImageRGB img;
    ASSERT_TRUE(rig.h.renderer().ReadPixels({int(r.x), int(r.y), int(r.w), int(r.h)}, img));
    // Counts pixels whose red and green both exceed 200. The row, panel and blue button colours
    // stay far below that in red (at most 0.24 * 255, about 61), so a bare background adds
    // nothing.
    int light = 0;
    for (std::size_t i = 0; i < img.rgb.size(); i += 3) light += img.rgb[i] > 200 && img.rgb[i + 1] > 200;
    EXPECT_GT(light, 30);
  }
  EXPECT_EQ(input->text(), "Player1 玩家");
  EXPECT_TRUE(input->isFocused());
  EXPECT_TRUE(close->GetComponent<UIButton>()->IsPressed());
  // Released only after the check above, since lifting the finger ends the press.
  rig.Up(rig.Center(close), 1);
  rig.h.Step();
}
