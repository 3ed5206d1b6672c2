/*
 * Builds interface pieces as scene objects, with no state kept between calls: everything ends up
 * in the scene tree. AddNode is the base, creating a child and writing its rectangle; AddText and
 * AddImage put one component on such a node, and AddButton and AddModalPanel combine them. A
 * parent must exist first, so MakeCanvas comes before the rest, and callers adjust the returned
 * object or component afterwards.
 */
#include "scenes/ui/UiKit.h"

#include "flow/ScenePaths.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UICanvas.h"
#include "platform/ui/UIImage.h"

using vorna::SceneObject;
using vorna::UIRect;
using vorna::Vec2;

namespace ui {

SceneObject* MakeCanvas(vorna::Engine& engine) {
  SceneObject* canvas = engine.CreateObject(paths::kCanvas);
  canvas->AddComponent<vorna::UICanvas>();
  return canvas;
}

SceneObject* AddNode(SceneObject* parent, std::string name, const UIRect& rect) {
  SceneObject* obj = parent->AddChild(std::move(name));
  *obj->AddComponent<UIRect>() = rect;
  return obj;
}

vorna::UIText* AddText(SceneObject* parent, std::string name, const UIRect& rect, std::string text,
                       float size, vorna::Color color, bool bold, vorna::TextHAlign align) {
  SceneObject* obj = AddNode(parent, std::move(name), rect);
  auto* t = obj->AddComponent<vorna::UIText>(std::move(text), size, color);
  t->bold = bold;
  t->hAlign = align;
  return t;
}

vorna::UIImage* AddImage(SceneObject* parent, std::string name, const UIRect& rect, vorna::Color color,
                         float cornerRadius) {
  SceneObject* obj = AddNode(parent, std::move(name), rect);
  return obj->AddComponent<vorna::UIImage>(color, cornerRadius);
}

SceneObject* AddButton(SceneObject* parent, std::string name, const UIRect& rect, const ButtonStyle& style) {
  SceneObject* button = AddNode(parent, std::move(name), rect);
  // A soft shadow under the face gives the button some lift off the card.
  AddImage(button, "Shadow", UIRect::Stretch(6, 14, 6, -10), {0, 0, 0, 0.28f}, style.cornerRadius)
      ->raycastTarget = false;
  button->AddComponent<vorna::UIImage>(style.face, style.cornerRadius);
  button->AddComponent<vorna::UIButton>();
  // This is the real height only when the rect's top and bottom anchors coincide, since sizeDelta
  // is relative to the anchors.
  const float h = rect.sizeDelta.y;
  // A 200 high button hits the cap of 96; a 144 high one gets about 80.6.
  const float iconSize = std::min(h * 0.56f, 96.0f);
  if (style.hasIcon) {
    UIRect iconRect = style.label.empty() ? UIRect({0.5f, 0.5f}, {0, 0}, {iconSize, iconSize})
                                          : UIRect({0, 0.5f}, {h * 0.5f + 8, 0}, {iconSize, iconSize});
    SceneObject* icon = AddNode(button, paths::kImage, iconRect);
    auto* img = icon->AddComponent<vorna::UIImage>(vorna::Icons::Get(style.icon), palette::kText);
    img->preserveAspect = true;
    img->raycastTarget = false;
  }
  if (!style.label.empty()) {
    // With an icon and height 200 the left inset is 100 + 48 = 148, so the label centres in the
    // space beside the icon, not on the whole face.
    UIRect textRect =
        style.hasIcon ? UIRect::Stretch(h * 0.5f + iconSize * 0.5f, 0, 24, 0) : UIRect::Stretch(16, 0, 16, 0);
    AddText(button, "Text", textRect, style.label, style.labelSize, palette::kText, true);
  }
  return button;
}

SceneObject* AddModalPanel(SceneObject* canvas, std::string name, Vec2 cardSize, bool hidden) {
  SceneObject* root = AddNode(canvas, std::move(name), UIRect::Stretch());
  root->AddComponent<vorna::UIImage>(palette::kDim);  // takes every press that misses the card
  // Grows 12 past the card on each side and drops 18, so it shows 30 below and nothing above.
  // BuildRankPanel looks up these three images by name to stretch them.
  AddImage(root, "Image_Shadow", CardRect({0, 18}, {cardSize.x + 24, cardSize.y + 24}), {0, 0, 0, 0.35f}, 72)
      ->raycastTarget = false;
  // Leaves a 4 wide rim; the radius is 64 + 4 so the corners stay concentric.
  AddImage(root, "Image_Card_Edge", CardRect({0, 0}, {cardSize.x + 8, cardSize.y + 8}), palette::kCardEdge,
           68);
  AddImage(root, "Image_Card", CardRect({0, 0}, cardSize), palette::kCard, 64);
  if (hidden) root->SetActive(false);
  return root;
}

// Anchored to the root's centre, which is also the card's: y -240 on a 700 high card lies 110
// below its top edge.
UIRect CardRect(Vec2 offset, Vec2 size) {
  return UIRect({0.5f, 0.5f}, offset, size);
}

void SetIcon(SceneObject* imageObject, vorna::IconId icon) {
  // AddButton makes the icon child only when hasIcon is set, so a null object or one without an
  // image is ignored.
  if (auto* img = imageObject ? imageObject->GetComponent<vorna::UIImage>() : nullptr)
    img->SetSprite(vorna::Icons::Get(icon));
}

}  // namespace ui
