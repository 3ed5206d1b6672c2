#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "board/SSettings.h"
#include "flow/ScenePaths.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIImage.h"
#include "scenes/art/SdfRaster.h"
#include "scenes/panels/PanelContent.h"
#include "scenes/ui/UiKit.h"
#include "screens/SUIPanelSettings.h"
#include "screens/SUIPanelStart.h"

using vorna::Color;
using vorna::SceneObject;
using vorna::UIRect;
using vorna::Vec2;

namespace panels {

namespace {

// The board's block colours, lifted a little: flat on the dark background they need the light
// that the bevel of a real block gives it.
Color Accent(std::size_t i) {
  const vorna::Color32 c = SSettings::colorArray[i % SSettings::colorArray.size()];
  auto lift = [](std::uint8_t v) { return 0.25f + 0.75f * (v / 255.0f); };
  return {lift(c.r), lift(c.g), lift(c.b), 1.0f};
}

Color Block(std::size_t i) {
  return Color::FromBytes(SSettings::colorArray[i % SSettings::colorArray.size()]);
}

// Pinned to the canvas's centre line, `y` reference pixels below (negative: above) its middle, so
// a taller phone adds room above and below instead of stretching the gaps.
UIRect Centered(float x, float y, Vec2 size) {
  return UIRect({0.5f, 0.5f}, {x, y}, size);
}

// A block drawn like the board's: the bevelled face tinted with a block colour.
void AddBlock(SceneObject* parent, std::string name, Vec2 at, float size, Color color) {
  SceneObject* obj = ui::AddNode(parent, std::move(name), UIRect({0.5f, 0.5f}, at, {size, size}));
  auto* img = obj->AddComponent<vorna::UIImage>(vorna::Textures::RoundedBlock(), color);
  img->raycastTarget = false;
}

// A few board pieces above the title, the game told at a glance: each piece is two rows of cells
// ('X' filled) starting at a column of a grid of `pitch`, the whole row of pieces centred.
void AddHeaderPieces(SceneObject* panel) {
  struct Piece {
    int col;
    std::size_t colour;
    std::string_view rows[2];
  };
  static constexpr Piece kPieces[] = {
      {0, 0, {"X.", "XX"}},     // L
      {3, 1, {"XX", "XX"}},     // square
      {6, 5, {".X.", "XXX"}},   // T
      {10, 2, {"X..", "XXX"}},  // J
  };
  SceneObject* header = ui::AddNode(panel, "Image_Pieces", Centered(0, -600, {1000, 160}));
  const float pitch = 70, size = 64;
  const float width = 12 * pitch;
  int n = 0;
  for (const Piece& piece : kPieces)
    for (int row = 0; row < 2; ++row)
      for (std::size_t i = 0; i < piece.rows[row].size(); ++i)
        if (piece.rows[row][i] == 'X')
          AddBlock(header, "Block_" + std::to_string(n++),
                   {(piece.col + static_cast<float>(i)) * pitch - width / 2, (row - 0.5f) * pitch}, size,
                   Block(piece.colour));
}

// "VORNALINE" letter by letter, so the O and the I can take block colours.
void AddTitle(SceneObject* panel) {
  static constexpr std::string_view kTitle = "VORNALINE";
  const float size = 132;
  SceneObject* title = ui::AddNode(panel, "Text_Title", Centered(0, -380, {1000, 200}));
  std::array<float, kTitle.size()> widths{};
  float total = 0;
  for (std::size_t i = 0; i < kTitle.size(); ++i) {
    vorna::UIText probe(std::string(1, kTitle[i]), size);
    probe.bold = true;
    widths[i] = std::max(probe.PreferredSize().x, size * 0.5f);
    total += widths[i];
  }
  const float tracking = 6;
  total += tracking * (kTitle.size() - 1);
  float x = -total / 2;
  for (std::size_t i = 0; i < kTitle.size(); ++i) {
    Color color = ui::palette::kText;
    if (kTitle[i] == 'O') color = Accent(1);
    if (kTitle[i] == 'I') color = Accent(5);
    ui::AddText(title, "Letter_" + std::to_string(i), Centered(x + widths[i] / 2, 0, {widths[i] + 8, 200}),
                std::string(1, kTitle[i]), size, color, true);
    x += widths[i] + tracking;
  }
  ui::AddText(panel, "Text_Subtitle", Centered(0, -250, {900, 60}), "B L O C K   P U Z Z L E",
              ui::type::kSmall, ui::palette::kTextDim, true);
}

// The best score on a card: a crown and a caption above the number.
void AddBestScore(SceneObject* panel) {
  SceneObject* card = ui::AddNode(panel, paths::start::kBestScoreCard, Centered(0, -20, {640, 280}));
  card->AddComponent<vorna::UIImage>(ui::palette::kCard, 48)->raycastTarget = false;
  SceneObject* caption = ui::AddNode(card, "Caption", UIRect({0.5f, 0}, {0, 64}, {400, 72}));
  SceneObject* crown = ui::AddNode(caption, "Image_Crown", UIRect({0.5f, 0.5f}, {-112, -4}, {72, 72}));
  auto* crownImage =
      crown->AddComponent<vorna::UIImage>(vorna::Icons::Get(vorna::IconId::Best), ui::palette::kGold);
  crownImage->preserveAspect = true;
  crownImage->raycastTarget = false;
  ui::AddText(caption, "Text_Caption", UIRect({0.5f, 0.5f}, {36, 0}, {200, 72}), "BEST", ui::type::kBody,
              ui::palette::kGold, true, vorna::TextHAlign::Left);
  ui::AddText(card, paths::kTextBestScore, UIRect({0.5f, 0}, {0, 180}, {600, 160}), "0", ui::type::kScore,
              ui::palette::kText, true)
      ->fit = vorna::TextFit::Shrink;
}

// A round icon button with a caption under it.
void AddRoundButton(SceneObject* panel, std::string name, float x, float y, Color face, vorna::IconId icon,
                    std::string caption) {
  const float d = 184;
  ui::ButtonStyle style;
  style.face = face;
  style.hasIcon = true;
  style.icon = icon;
  style.cornerRadius = d / 2;
  SceneObject* button = ui::AddButton(panel, name, Centered(x, y, {d, d}), style);
  // The icon a touch larger than the kit's default: these buttons carry nothing else.
  if (SceneObject* image = button->FindChild(paths::kImage))
    image->GetComponent<UIRect>()->sizeDelta = {100, 100};
  ui::AddText(panel, name + "_Caption", Centered(x, y + d / 2 + 48, {260, 56}), std::move(caption),
              ui::type::kSmall, ui::palette::kTextDim, true);
}

// A switch drawn in code: a pill with a knob at the right end and the game's green when on, at the
// left end and a muted slate when off. Drawn at twice the size it is shown at, so it stays crisp on
// large phones.
constexpr Vec2 kSwitchSize{150, 86};

vorna::TexturePtr DrawSwitch(bool on) {
  const int w = static_cast<int>(kSwitchSize.x * 2), h = static_cast<int>(kSwitchSize.y * 2);
  const float r = h / 2.0f;
  vorna::Sdf pill = vorna::Sdf::Box({w / 2.0f, h / 2.0f}, {w / 2.0f - 2, r - 2}, r - 2);
  const float knobX = on ? w - r : r;
  vorna::Sdf knob = vorna::Sdf::Circle({knobX, h / 2.0f}, r - 16);
  vorna::Sdf shadow = vorna::Sdf::Circle({knobX, h / 2.0f + 6}, r - 12);
  const vorna::SdfRaster::Frame frame{{0, 0}, 1};
  const auto pillCover = vorna::SdfRaster::Coverage(pill, w, h, frame);
  const auto knobCover = vorna::SdfRaster::Coverage(knob, w, h, frame);
  const auto shadowCover = vorna::SdfRaster::Coverage(shadow, w, h, frame);
  const Color track = on ? ui::palette::kPrimary : Color{0.30f, 0.33f, 0.46f, 1};
  const Color face = on ? Color{1, 1, 1, 1} : Color{0.78f, 0.81f, 0.90f, 1};
  auto tex = std::make_shared<vorna::Texture>();
  tex->width = w;
  tex->height = h;
  tex->rgba.resize(static_cast<std::size_t>(w) * h * 4);
  for (std::size_t i = 0; i < pillCover.size(); ++i) {
    // Track, then a soft shadow under the knob, then the knob; the knob lies inside the pill.
    const float shade = shadowCover[i] * 0.30f * (1 - knobCover[i]);
    float rr = track.r * (1 - shade), gg = track.g * (1 - shade), bb = track.b * (1 - shade);
    rr += (face.r - rr) * knobCover[i];
    gg += (face.g - gg) * knobCover[i];
    bb += (face.b - bb) * knobCover[i];
    const float a = std::max(pillCover[i], knobCover[i]);
    std::uint8_t* px = &tex->rgba[i * 4];
    px[0] = static_cast<std::uint8_t>(std::lround(std::clamp(rr, 0.0f, 1.0f) * 255));
    px[1] = static_cast<std::uint8_t>(std::lround(std::clamp(gg, 0.0f, 1.0f) * 255));
    px[2] = static_cast<std::uint8_t>(std::lround(std::clamp(bb, 0.0f, 1.0f) * 255));
    px[3] = static_cast<std::uint8_t>(std::lround(std::clamp(a, 0.0f, 1.0f) * 255));
  }
  return tex;
}

vorna::TexturePtr SwitchSprite(bool on) {
  const int w = static_cast<int>(kSwitchSize.x * 2), h = static_cast<int>(kSwitchSize.y * 2);
  static const vorna::TexturePtr onTex =
                                     vorna::Texture::MadeOnFirstUse(w, h, [] { return DrawSwitch(true); }),
                                 offTex =
                                     vorna::Texture::MadeOnFirstUse(w, h, [] { return DrawSwitch(false); });
  return on ? onTex : offTex;
}

// One switch row of the settings card, "Panel_<what>": the whole row is the button, so the player
// can tap anywhere on it; "Button/Image" is the switch that shows on or off.
void AddSwitchRow(SceneObject* root, std::string name, float y, vorna::IconId icon, std::string label) {
  SceneObject* row = ui::AddNode(root, std::move(name), ui::CardRect({0, y}, {720, 176}));
  SceneObject* button = ui::AddNode(row, paths::kButton, UIRect::Stretch());
  button->AddComponent<vorna::UIImage>(ui::palette::kWell, 40);
  button->AddComponent<vorna::UIButton>();
  SceneObject* badge = ui::AddNode(button, "Image_Badge", UIRect({0, 0.5f}, {44 + 52, 0}, {104, 104}));
  auto* badgeImage = badge->AddComponent<vorna::UIImage>(ui::palette::kNeutral, 52);
  badgeImage->raycastTarget = false;
  SceneObject* iconObj = ui::AddNode(badge, "Image_Icon", UIRect({0.5f, 0.5f}, {0, 0}, {64, 64}));
  auto* iconImage = iconObj->AddComponent<vorna::UIImage>(vorna::Icons::Get(icon), ui::palette::kText);
  iconImage->preserveAspect = true;
  iconImage->raycastTarget = false;
  ui::AddText(button, "Text", UIRect::Stretch(180, 0, 200, 0), std::move(label), ui::type::kBody,
              ui::palette::kText, true, vorna::TextHAlign::Left);
  SceneObject* toggle =
      ui::AddNode(button, paths::kImage, UIRect({1, 0.5f}, {-40 - kSwitchSize.x / 2, 0}, kSwitchSize));
  auto* toggleImage = toggle->AddComponent<vorna::UIImage>();
  toggleImage->preserveAspect = true;
  toggleImage->raycastTarget = false;
}

}  // namespace

void BuildStartPanel(SceneObject* canvas) {
  SceneObject* panel = ui::AddNode(canvas, paths::start::kRoot, UIRect::Stretch());
  AddHeaderPieces(panel);
  AddTitle(panel);
  AddBestScore(panel);

  ui::ButtonStyle start;
  start.face = ui::palette::kPrimary;
  start.label = "PLAY";
  start.hasIcon = true;
  start.icon = vorna::IconId::Play;
  start.labelSize = 84;
  start.cornerRadius = 100;
  ui::AddButton(panel, paths::start::kButtonStart, Centered(0, 330, {640, 200}), start);

  const float rowY = 620, gap = 260;
  AddRoundButton(panel, paths::kButtonRank, -gap, rowY, ui::palette::kSecondary, vorna::IconId::Rank, "RANK");
  AddRoundButton(panel, paths::start::kButtonSettings, 0, rowY, ui::palette::kNeutral,
                 vorna::IconId::Settings, "SETTINGS");
  AddRoundButton(panel, paths::start::kButtonMoreGame, gap, rowY, ui::palette::kWarm,
                 vorna::IconId::MoreGames, "MORE");

  canvas->AddComponent<SUIPanelStart>();
}

void BuildSettingsPanel(SceneObject* canvas) {
  const Vec2 card{840, 700};
  SceneObject* root = ui::AddModalPanel(canvas, paths::settings::kRoot, card);
  ui::AddText(root, "Text_Title", ui::CardRect({0, -240}, {520, 100}), "SETTINGS", ui::type::kHeading,
              ui::palette::kText, true);

  ui::ButtonStyle close;
  close.hasIcon = true;
  close.icon = vorna::IconId::Close;
  close.cornerRadius = ui::kMinTouch / 2;
  ui::AddButton(root, paths::kButtonClose,
                ui::CardRect({card.x / 2 - 28 - ui::kMinTouch / 2, -card.y / 2 + 28 + ui::kMinTouch / 2},
                             {ui::kMinTouch, ui::kMinTouch}),
                close);

  AddSwitchRow(root, paths::settings::kSoundRow, -18, vorna::IconId::SoundOn, "Sound");
  AddSwitchRow(root, paths::settings::kMusicRow, 202, vorna::IconId::MusicOn, "Music");

  auto* settings = canvas->AddComponent<SUIPanelSettings>();
  settings->onSprite = SwitchSprite(true);
  settings->offSprite = SwitchSprite(false);
}

}  // namespace panels
