#pragma once

#include <string>

#include "platform/engine/Color.h"
#include "platform/engine/Math.h"
#include "platform/engine/Texture.h"
#include "platform/ui/UIRect.h"
#include "platform/ui/UIText.h"
#include "scenes/art/Icons.h"

namespace vorna {
class Engine;
class SceneObject;
class UIImage;
}  // namespace vorna

// The look every screen shares: one palette, one type scale, one way to build a button, so the
// panels read as one game. Sizes are reference pixels of the 1080x1920 canvas (y runs down).
namespace ui {

namespace palette {
inline constexpr vorna::Color kDim{0.02f, 0.025f, 0.05f, 0.72f};  // behind a modal panel
inline constexpr vorna::Color kCard{0.13f, 0.145f, 0.22f, 1.0f};  // panel card
inline constexpr vorna::Color kCardEdge{0.22f, 0.24f, 0.36f, 1.0f};
inline constexpr vorna::Color kWell{0.09f, 0.10f, 0.16f, 1.0f};  // recessed areas (lists, fields)
inline constexpr vorna::Color kText{0.95f, 0.96f, 1.0f, 1.0f};
inline constexpr vorna::Color kTextDim{0.62f, 0.66f, 0.80f, 1.0f};
inline constexpr vorna::Color kGold{1.0f, 0.80f, 0.30f, 1.0f};        // best score
inline constexpr vorna::Color kPrimary{0.16f, 0.74f, 0.52f, 1.0f};    // start, play, OK (the board's green)
inline constexpr vorna::Color kSecondary{0.27f, 0.44f, 0.92f, 1.0f};  // rank, share
inline constexpr vorna::Color kWarm{0.96f, 0.55f, 0.20f, 1.0f};       // restart, rate
inline constexpr vorna::Color kNeutral{0.24f, 0.27f, 0.40f, 1.0f};    // home, settings, switches
inline constexpr vorna::Color kDanger{0.93f, 0.33f, 0.38f, 1.0f};     // error tips
}  // namespace palette

namespace type {
inline constexpr float kTitle = 96;
inline constexpr float kHeading = 72;
inline constexpr float kScore = 150;
inline constexpr float kBody = 54;
inline constexpr float kSmall = 42;
inline constexpr float kButton = 60;
}  // namespace type

// Smallest side of anything the player taps: about 48 dp on a phone held in portrait.
inline constexpr float kMinTouch = 144;

// The scene object "Canvas" with its canvas component, as a new scene root.
vorna::SceneObject* MakeCanvas(vorna::Engine& engine);

// A child laid out by `rect`.
vorna::SceneObject* AddNode(vorna::SceneObject* parent, std::string name, const vorna::UIRect& rect);

vorna::UIText* AddText(vorna::SceneObject* parent, std::string name, const vorna::UIRect& rect,
                       std::string text, float size = type::kBody, vorna::Color color = palette::kText,
                       bool bold = false, vorna::TextHAlign align = vorna::TextHAlign::Center);

vorna::UIImage* AddImage(vorna::SceneObject* parent, std::string name, const vorna::UIRect& rect,
                         vorna::Color color, float cornerRadius = 0);

// A rounded button: its own image is the face; optional children "Image" (an icon) and "Text" (a
// label). With both, the icon sits left of the label.
struct ButtonStyle {
  vorna::Color face = palette::kNeutral;
  std::string label;
  bool hasIcon = false;
  vorna::IconId icon = vorna::IconId::Play;
  float labelSize = type::kButton;
  float cornerRadius = 44;
};
vorna::SceneObject* AddButton(vorna::SceneObject* parent, std::string name, const vorna::UIRect& rect,
                              const ButtonStyle& style);

// A panel shown over the scene: the root fills the canvas with a dim veil that takes every press,
// and a centred card (child "Image_Card") of the given size sits on it. Content goes directly under
// the root, positioned with CardRect so it lands on the card. Starts hidden when `hidden`.
vorna::SceneObject* AddModalPanel(vorna::SceneObject* canvas, std::string name, vorna::Vec2 cardSize,
                                  bool hidden = true);
// A rectangle on the card of a modal panel: `offset` is from the card's centre (y down).
vorna::UIRect CardRect(vorna::Vec2 offset, vorna::Vec2 size);

// Changes the icon of a button made with AddButton (the music and sound switches).
void SetIcon(vorna::SceneObject* imageObject, vorna::IconId icon);

}  // namespace ui
