#include <algorithm>
#include <string>

#include "board/BoardGeometry.h"
#include "flow/SCameraScaler.h"
#include "flow/ScenePaths.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Sprite.h"
#include "platform/ui/UICanvas.h"
#include "platform/ui/UIImage.h"
#include "scenes/panels/PanelContent.h"
#include "scenes/ui/UiKit.h"
#include "screens/SUIPanelGame.h"
#include "screens/SUIPanelPause.h"
#include "screens/SUIPanelResult.h"

using vorna::Color;
using vorna::SceneObject;
using vorna::UIRect;
using vorna::Vec2;

namespace panels {

namespace {

namespace palette = ui::palette;
namespace type = ui::type;

// The HUD strip: a row with the pause button and the best score, the running score under it; or,
// where there is no room for that, all three in one row.
constexpr float kHudHeight = 350;
constexpr float kHudRowHeight = 210;
constexpr float kPauseSize = 160;
// Clear space between the strip and the top of the board, so the score never touches the frame.
constexpr float kHudGap = 16;

// Where the top edge of the board's frame is, in reference pixels from the canvas's top, for the
// screen this scene is built for. The board is drawn in the world, so this follows the camera the
// scene set up (and the widening its scaler will apply at start), not a fixed canvas position.
float BoardTopOnCanvas(SceneObject* canvas) {
  vorna::Engine* engine = canvas->engine();
  const float w = engine ? static_cast<float>(engine->screenWidth()) : vorna::UICanvas::kReferenceWidth;
  const float h = engine ? static_cast<float>(engine->screenHeight()) : vorna::UICanvas::kReferenceHeight;
  const float k = std::min(w / vorna::UICanvas::kReferenceWidth, h / vorna::UICanvas::kReferenceHeight);
  const float canvasHeight = h / k;

  float halfHeight = BoardGeometry::kCameraHalfHeight;
  float devWidth = 0;
  if (SceneObject* cam = engine ? engine->FindActive(paths::world::kMainCamera) : nullptr) {
    if (auto* camera = cam->GetComponent<vorna::Camera>()) halfHeight = camera->orthographicSize;
    if (auto* scaler = cam->GetComponent<SCameraScaler>()) devWidth = scaler->devWidth;
  }
  const float aspect = w / h;
  halfHeight = BoardGeometry::WidenedHalfHeight(halfHeight, aspect, devWidth).value_or(halfHeight);
  const float canvasPerUnit = (h / (2 * halfHeight)) / k;

  float boardTop = BoardGeometry::kCenterY + 4 * BoardGeometry::kPitch + BoardGeometry::kFrameBorder;
  if (SceneObject* frame = engine ? engine->FindActive(paths::world::kBoardFrame) : nullptr)
    if (auto* sprite = frame->GetComponent<vorna::SpriteRenderer>())
      boardTop = frame->position().y + sprite->size().y * frame->lossyScale().y / 2;
  return canvasHeight / 2 - boardTop * canvasPerUnit;
}

// Keeps the HUD strip hanging just above the board when the screen changes size (a resized
// window): the rows stay as the scene was built, the strip moves and, if it must, shrinks.
class HudStripFit : public vorna::ComponentOf<HudStripFit> {
 public:
  float height = kHudHeight;

  void Update() override {
    vorna::Engine* e = engine();
    SceneObject* canvas = gameObject()->parent();
    if (!e || !canvas) return;
    vorna::Camera* cam = e->mainCamera();
    const float size = cam ? cam->orthographicSize : 0;
    if (e->screenWidth() == w_ && e->screenHeight() == h_ && size == size_) return;
    const bool first = w_ == 0;
    w_ = e->screenWidth();
    h_ = e->screenHeight();
    size_ = size;
    if (first) return;  // built for this screen
    const float room = BoardTopOnCanvas(canvas) - kHudGap;
    if (auto* rect = gameObject()->GetComponent<UIRect>()) rect->anchoredPosition.y = room;
    const float s = room < height ? std::max(room, 1.0f) / height : 1.0f;
    gameObject()->SetLocalScale({s, s, 1});
  }

 private:
  int w_ = 0, h_ = 0;
  float size_ = 0;
};

// An icon image that takes no presses.
vorna::UIImage* AddIcon(SceneObject* parent, std::string name, const UIRect& rect, vorna::IconId icon,
                        Color color) {
  SceneObject* obj = ui::AddNode(parent, std::move(name), rect);
  auto* img = obj->AddComponent<vorna::UIImage>(vorna::Icons::Get(icon), color);
  img->preserveAspect = true;
  img->raycastTarget = false;
  return img;
}

// A rectangle on a modal card, `y` reference pixels down from the card's top edge.
UIRect FromCardTop(float cardHeight, Vec2 at, Vec2 size) {
  return ui::CardRect({at.x, at.y - cardHeight / 2}, size);
}

// A round icon button with a caption under it, as on the start screen.
constexpr float kRoundButton = 184;
SceneObject* AddRoundButton(SceneObject* root, std::string name, const UIRect& rect, Color face,
                            vorna::IconId icon, std::string caption) {
  ui::ButtonStyle style;
  style.face = face;
  style.hasIcon = true;
  style.icon = icon;
  style.cornerRadius = kRoundButton / 2;
  SceneObject* button = ui::AddButton(root, name, rect, style);
  if (SceneObject* image = button->FindChild(paths::kImage))
    image->GetComponent<UIRect>()->sizeDelta = {100, 100};
  UIRect captionRect = rect;
  captionRect.anchoredPosition.y += kRoundButton / 2 + 48;
  captionRect.sizeDelta = {260, 56};
  ui::AddText(root, name + "_Caption", captionRect, std::move(caption), type::kSmall, palette::kTextDim,
              true);
  return button;
}

// A wide button with an icon and a label: the one the player most likely wants.
SceneObject* AddWideButton(SceneObject* root, std::string name, const UIRect& rect, Color face,
                           vorna::IconId icon, std::string label) {
  ui::ButtonStyle style;
  style.face = face;
  style.label = std::move(label);
  style.hasIcon = true;
  style.icon = icon;
  style.labelSize = 72;
  style.cornerRadius = rect.sizeDelta.y / 2;
  return ui::AddButton(root, std::move(name), rect, style);
}

}  // namespace

void BuildGamePanel(SceneObject* canvas) {
  // The strip hangs just above the board, as wide as the canvas: on a taller phone the extra height
  // goes above it (where a notch may be). A squat screen leaves too little room for two rows, so
  // the score goes between the pause button and the best score; only if even that does not fit
  // does the strip shrink, rather than reach over the board.
  const float room = BoardTopOnCanvas(canvas) - kHudGap;
  const bool oneRow = room < kHudHeight;
  const float height = oneRow ? kHudRowHeight : kHudHeight;
  UIRect strip({0, 0}, {0, room}, {0, height}, {0.5f, 1});
  strip.anchorMax = {1, 0};
  SceneObject* panel = ui::AddNode(canvas, paths::game::kRoot, strip);
  if (room < height) {
    const float s = std::max(room, 1.0f) / height;
    panel->SetLocalScale({s, s, 1});
  }
  panel->AddComponent<HudStripFit>()->height = height;
  const float rowY = oneRow ? height / 2 : 24 + kPauseSize / 2;

  ui::ButtonStyle pause;
  pause.face = palette::kNeutral;
  pause.hasIcon = true;
  pause.icon = vorna::IconId::Pause;
  pause.cornerRadius = 48;
  SceneObject* pauseButton =
      ui::AddButton(panel, paths::game::kButtonPause,
                    UIRect({0, 0}, {48 + kPauseSize / 2, rowY}, {kPauseSize, kPauseSize}), pause);
  if (SceneObject* image = pauseButton->FindChild(paths::kImage))
    image->GetComponent<UIRect>()->sizeDelta = {88, 88};

  SceneObject* score = ui::AddNode(panel, paths::kPanelScore, UIRect::Stretch());
  // The best score on a dark pill at the top right, a crown before it.
  const UIRect pill({1, 0}, {-48 - 170, rowY}, {340, 120});
  ui::AddImage(score, "Image_Best_BG", pill, palette::kWell, 60)->raycastTarget = false;
  UIRect crown = pill;
  crown.anchoredPosition.x += -170 + 28 + 36;
  crown.sizeDelta = {72, 72};
  AddIcon(score, "Image_Crown", crown, vorna::IconId::Best, palette::kGold);
  UIRect best = pill;
  best.anchoredPosition.x += 44;
  best.sizeDelta = {230, 110};
  ui::AddText(score, paths::kTextBestScore, best, "0", 64, palette::kGold, true)->fit =
      vorna::TextFit::Shrink;

  // The running score, the biggest thing on the screen after the board.
  const UIRect current =
      oneRow ? UIRect({0.5f, 0}, {0, rowY}, {600, 180}) : UIRect({0.5f, 0}, {0, 262}, {1000, 180});
  ui::AddText(score, paths::game::kTextCurrentScore, current, "0", oneRow ? 150 : 168, palette::kText, true)
      ->fit = vorna::TextFit::Shrink;

  canvas->AddComponent<SUIPanelGame>();
}

void BuildPausePanel(SceneObject* canvas) {
  constexpr Vec2 card{860, 820};
  SceneObject* root = ui::AddModalPanel(canvas, paths::pause::kRoot, card);
  ui::AddText(root, "Text_Title", FromCardTop(card.y, {0, 116}, {700, 120}), "PAUSED", type::kTitle,
              palette::kText, true);

  AddWideButton(root, paths::kButtonPlay, FromCardTop(card.y, {0, 316}, {660, 180}), palette::kPrimary,
                vorna::IconId::Play, "CONTINUE");

  const float rowY = 568, gap = 252;
  AddRoundButton(root, paths::pause::kButtonHome,
                 FromCardTop(card.y, {-gap, rowY}, {kRoundButton, kRoundButton}), palette::kNeutral,
                 vorna::IconId::Home, "HOME");
  AddRoundButton(root, paths::pause::kButtonRestart,
                 FromCardTop(card.y, {0, rowY}, {kRoundButton, kRoundButton}), palette::kWarm,
                 vorna::IconId::Restart, "RESTART");
  AddRoundButton(root, paths::pause::kButtonMusic,
                 FromCardTop(card.y, {gap, rowY}, {kRoundButton, kRoundButton}), palette::kSecondary,
                 vorna::IconId::MusicOn, "MUSIC");

  auto* pausePanel = canvas->AddComponent<SUIPanelPause>();
  pausePanel->onSprite = vorna::Icons::Get(vorna::IconId::MusicOn);
  pausePanel->offSprite = vorna::Icons::Get(vorna::IconId::MusicOff);
}

void BuildResultPanel(SceneObject* canvas) {
  constexpr Vec2 card{920, 1300};
  SceneObject* root = ui::AddModalPanel(canvas, paths::result::kRoot, card);
  ui::AddText(root, "Text_Title", FromCardTop(card.y, {0, 120}, {800, 120}), "GAME OVER", type::kTitle,
              palette::kText, true);

  // The final score large in the middle, the best score on a recessed strip under it.
  SceneObject* score = ui::AddNode(root, paths::kPanelScore, FromCardTop(card.y, {0, 420}, {840, 440}));
  ui::AddText(score, "Text_Caption", UIRect({0.5f, 0}, {0, 40}, {600, 64}), "SCORE", type::kSmall,
              palette::kTextDim, true);
  ui::AddText(score, paths::result::kTextScore, UIRect({0.5f, 0}, {0, 172}, {820, 210}), "0", 200,
              palette::kText, true)
      ->fit = vorna::TextFit::Shrink;
  const UIRect strip({0.5f, 0}, {0, 356}, {600, 128});
  ui::AddImage(score, "Image_Best_BG", strip, palette::kWell, 64)->raycastTarget = false;
  UIRect crown = strip;
  crown.anchoredPosition.x = -300 + 40 + 38;
  crown.sizeDelta = {76, 76};
  AddIcon(score, "Image_Crown", crown, vorna::IconId::Best, palette::kGold);
  UIRect caption = strip;
  caption.anchoredPosition.x = -300 + 130 + 80;
  caption.sizeDelta = {160, 90};
  ui::AddText(score, "Text_Best_Caption", caption, "BEST", type::kBody, palette::kGold, true,
              vorna::TextHAlign::Left);
  UIRect best = strip;
  // From just right of the caption's box to the strip's inset: a long best score shrinks to fit here.
  best.anchoredPosition.x = 300 - 40 - 130;
  best.sizeDelta = {260, 110};
  ui::AddText(score, paths::kTextBestScore, best, "0", 72, palette::kGold, true, vorna::TextHAlign::Right)
      ->fit = vorna::TextFit::Shrink;

  AddWideButton(root, paths::kButtonPlay, FromCardTop(card.y, {0, 800}, {700, 190}), palette::kPrimary,
                vorna::IconId::Restart, "PLAY AGAIN");

  const float rowY = 1044, gap = 260;
  AddRoundButton(root, paths::kButtonRank, FromCardTop(card.y, {-gap, rowY}, {kRoundButton, kRoundButton}),
                 palette::kSecondary, vorna::IconId::Rank, "RANK");
  AddRoundButton(root, paths::result::kButtonShare,
                 FromCardTop(card.y, {0, rowY}, {kRoundButton, kRoundButton}), palette::kSecondary,
                 vorna::IconId::Share, "SHARE");
  AddRoundButton(root, paths::result::kButtonGood,
                 FromCardTop(card.y, {gap, rowY}, {kRoundButton, kRoundButton}), palette::kWarm,
                 vorna::IconId::Rate, "RATE");

  canvas->AddComponent<SUIPanelResult>();
}

}  // namespace panels
