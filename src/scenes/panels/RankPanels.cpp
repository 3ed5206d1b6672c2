#include <memory>

#include "flow/ScenePaths.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIInputField.h"
#include "platform/ui/UIScrollView.h"
#include "platform/ui/UIVerticalLayout.h"
#include "scenes/panels/PanelContent.h"
#include "scenes/ui/UiKit.h"
#include "screens/SUIPanelInputNickname.h"
#include "screens/SUIPanelRank.h"

using ui::AddButton;
using ui::AddImage;
using ui::AddNode;
using ui::AddText;
using ui::CardRect;
using vorna::SceneObject;
using vorna::TextHAlign;
using vorna::UIRect;
using vorna::Vec2;

namespace {

namespace palette = ui::palette;
namespace type = ui::type;

// The rank card on the reference screen; a taller screen makes it taller, keeping the margin.
constexpr Vec2 kRankCard{960, 1640};
constexpr float kRankMargin = (1920 - kRankCard.y) / 2;
constexpr float kRowHeight = 132;
// The rows' face, a step lighter than the list's well so each row reads as a strip.
constexpr vorna::Color kRowFace{0.165f, 0.185f, 0.28f, 1.0f};

// Columns of a row, in reference pixels from the row's left edge (the list is 856 wide inside).
constexpr float kBadgeCentre = 72;
constexpr float kBadgeSize = 100;
constexpr float kNameLeft = 142;
constexpr float kNameWidth = 436;  // ends 12 short of the widest score
constexpr float kScoreRight = 36;
constexpr float kScoreWidth = 230;

// A rectangle pinned to the left or right middle of its parent.
UIRect LeftMiddle(float x, Vec2 size) {
  return UIRect({0, 0.5f}, {x, 0}, size, {0, 0.5f});
}
UIRect RightMiddle(float inset, Vec2 size) {
  return UIRect({1, 0.5f}, {-inset, 0}, size, {1, 0.5f});
}
// A rectangle on the rank card, `offset` from the middle of the card's top edge to its centre.
UIRect FromCardTop(Vec2 offset, Vec2 size) {
  return UIRect({0.5f, 0}, {offset.x, kRankMargin + offset.y}, size);
}

// One leaderboard row. Its own image is an opaque strip of the well's colour under a rounded face,
// so rows laid edge to edge cover the list completely (and the empty-list note behind them).
std::shared_ptr<const SceneObject> MakeRankRowTemplate() {
  auto row = std::make_shared<SceneObject>(paths::rank::kRow);
  *row->AddComponent<UIRect>() = UIRect({0, 0}, {0, 0}, {0, kRowHeight}, {0, 0});
  row->AddComponent<vorna::UIImage>(palette::kWell)->raycastTarget = false;
  AddImage(row.get(), "Image_Row", UIRect::Stretch(0, 6, 0, 6), kRowFace, 30)->raycastTarget = false;
  AddImage(row.get(), paths::rank::kRowBadge, UIRect({0, 0.5f}, {kBadgeCentre, 0}, {kBadgeSize, kBadgeSize}),
           palette::kNeutral, kBadgeSize / 2)
      ->raycastTarget = false;
  // Until a reply fills them in, the fields show a dash (a row whose entry lacks a field keeps it).
  // Numbers shrink to stay whole; a name too long for its column is cut with an ellipsis.
  AddText(row.get(), paths::rank::kRowRank,
          UIRect({0, 0.5f}, {kBadgeCentre, 0}, {kBadgeSize - 8, kBadgeSize}), "-", 40, palette::kText, true)
      ->fit = vorna::TextFit::Shrink;
  AddText(row.get(), paths::rank::kRowNickname, LeftMiddle(kNameLeft, {kNameWidth, kRowHeight}), "-", 46,
          palette::kText, false, TextHAlign::Left)
      ->fit = vorna::TextFit::Ellipsis;
  AddText(row.get(), paths::rank::kRowScore, RightMiddle(kScoreRight, {kScoreWidth, kRowHeight}), "-", 48,
          palette::kGold, true, TextHAlign::Right)
      ->fit = vorna::TextFit::Shrink;
  return row;
}

// The X in a card's top-right corner.
void AddCloseButton(SceneObject* root, const UIRect& rect) {
  ui::ButtonStyle style;
  style.face = palette::kNeutral;
  style.hasIcon = true;
  style.icon = vorna::IconId::Close;
  style.cornerRadius = 40;
  AddButton(root, paths::kButtonClose, rect, style);
}

}  // namespace

namespace panels {

void BuildRankPanel(SceneObject* canvas) {
  SceneObject* root = ui::AddModalPanel(canvas, paths::rank::kRoot, kRankCard);
  // A list wants all the height it can get: on a taller phone the card grows with the screen,
  // keeping the same margin above and below as on the reference screen.
  for (const char* part : {"Image_Shadow", "Image_Card_Edge", "Image_Card"}) {
    UIRect* r = root->FindChild(part)->GetComponent<UIRect>();
    r->anchorMin.y = 0;
    r->anchorMax.y = 1;
    r->sizeDelta.y -= kRankCard.y + 2 * kRankMargin;
  }

  // Title on the left with the trophy before it, the close button on the right.
  constexpr float trophyX = -kRankCard.x / 2 + 104;
  SceneObject* trophy = AddNode(root, "Image_Trophy", FromCardTop({trophyX, 112}, {96, 96}));
  auto* trophyImage =
      trophy->AddComponent<vorna::UIImage>(vorna::Icons::Get(vorna::IconId::Rank), palette::kGold);
  trophyImage->preserveAspect = true;
  trophyImage->raycastTarget = false;
  AddText(root, "Text_Title", UIRect({0.5f, 0}, {trophyX + 72, kRankMargin + 112}, {600, 110}, {0, 0.5f}),
          "Leaderboard", type::kHeading, palette::kText, true, TextHAlign::Left);
  AddCloseButton(root, FromCardTop({kRankCard.x / 2 - 112, 108}, {ui::kMinTouch, ui::kMinTouch}));

  // Column heads over the list, lined up with the row's columns.
  constexpr float listWidth = 880;
  constexpr float listTop = 312;               // from the card's top
  constexpr float listBottom = 48;             // from the card's bottom
  const float listLeft = -listWidth / 2 + 12;  // the rows start inside the well's inset
  constexpr float headY = 262;
  AddText(root, "Text_Head_Rank", FromCardTop({listLeft + kBadgeCentre, headY}, {200, 60}), "RANK", 34,
          palette::kTextDim, true);
  AddText(root, "Text_Head_Player",
          FromCardTop({listLeft + kNameLeft + kNameWidth / 2, headY}, {kNameWidth, 60}), "PLAYER", 34,
          palette::kTextDim, true, TextHAlign::Left);
  AddText(root, "Text_Head_Score",
          FromCardTop({listWidth / 2 - 12 - kScoreRight - kScoreWidth / 2, headY}, {kScoreWidth, 60}),
          "SCORE", 34, palette::kTextDim, true, TextHAlign::Right);

  // The list: a recessed well that scrolls; rows stack edge to edge in "Viewport/Content".
  UIRect listRect;
  listRect.anchorMin = {0.5f, 0};
  listRect.anchorMax = {0.5f, 1};
  const float insetTop = kRankMargin + listTop, insetBottom = kRankMargin + listBottom;
  listRect.sizeDelta = {listWidth, -(insetTop + insetBottom)};
  listRect.anchoredPosition = {0, (insetTop - insetBottom) / 2};
  SceneObject* view = AddNode(root, paths::rank::kScrollView, listRect);
  view->AddComponent<vorna::UIImage>(palette::kWell, 36);
  view->AddComponent<vorna::UIScrollView>();
  SceneObject* viewport = AddNode(view, paths::rank::kViewport, UIRect::Stretch(12, 12, 12, 12));
  // Shown only while no row covers it (the first row lies exactly over it): before the first reply,
  // or when the ranking is empty.
  // It also says "Loading…" while the ranking is asked for, and what became of a query that failed.
  AddText(viewport, paths::rank::kEmptyNote, UIRect({0.5f, 0}, {0, 0}, {760, kRowHeight}, {0.5f, 0}),
          "No scores to show yet", type::kBody, palette::kTextDim)
      ->fit = vorna::TextFit::Shrink;
  UIRect contentRect({0, 0}, {0, 0}, {0, 0}, {0, 0});
  contentRect.anchorMax = {1, 0};
  SceneObject* content = AddNode(viewport, paths::rank::kContentNode, contentRect);
  content->AddComponent<vorna::UIVerticalLayout>();

  auto* panel = canvas->AddComponent<SUIPanelRank>();
  panel->textObject = MakeRankRowTemplate();
}

void BuildNicknamePanel(SceneObject* canvas) {
  constexpr Vec2 card{940, 1000};
  SceneObject* root = ui::AddModalPanel(canvas, paths::nickname::kRoot, card);
  const float top = -card.y / 2;

  SceneObject* crown = AddNode(root, "Image_Crown", CardRect({0, top + 118}, {120, 120}));
  auto* crownImage =
      crown->AddComponent<vorna::UIImage>(vorna::Icons::Get(vorna::IconId::Best), palette::kGold);
  crownImage->preserveAspect = true;
  crownImage->raycastTarget = false;
  AddText(root, "Text_Title", CardRect({0, top + 232}, {800, 100}), "New Best Score!", type::kHeading,
          palette::kGold, true);
  AddText(root, "Text_Subtitle", CardRect({0, top + 314}, {820, 64}), "Put your name on the leaderboard",
          type::kSmall, palette::kTextDim);
  AddCloseButton(root, CardRect({card.x / 2 - 112, top + 108}, {ui::kMinTouch, ui::kMinTouch}));

  // The entry: light text in a recessed well with a thin lit edge, like the rest of the game.
  AddImage(root, "Image_Field_Edge", CardRect({0, top + 460}, {828, 158}), palette::kCardEdge, 42)
      ->raycastTarget = false;
  SceneObject* fieldObject =
      AddNode(root, paths::nickname::kInputField, CardRect({0, top + 460}, {820, 150}));
  fieldObject->AddComponent<vorna::UIImage>(palette::kWell, 38);
  auto* field = fieldObject->AddComponent<vorna::UIInputField>();
  // A little over the rule's 10, so a player who types too much is told why instead of being cut off.
  field->characterLimit = 12;
  field->placeholder = "Your nickname";
  field->fontSize = 58;
  field->padding = 40;
  field->textColor = palette::kText;
  field->caretColor = palette::kGold;
  field->placeholderColor = {palette::kTextDim.r, palette::kTextDim.g, palette::kTextDim.b, 0.7f};

  AddText(root, "Text_Hint", CardRect({0, top + 582}, {820, 56}), "Letters, digits or 汉字 · up to 10", 36,
          palette::kTextDim);
  vorna::UIText* tips = AddText(root, paths::nickname::kErrorTips, CardRect({0, top + 672}, {820, 110}), "",
                                type::kSmall, palette::kDanger, true);
  tips->wrap = true;
  tips->gameObject()->SetActive(false);

  ui::ButtonStyle ok;
  ok.face = palette::kPrimary;
  ok.label = "OK";
  AddButton(root, paths::nickname::kButtonOK, CardRect({0, top + 852}, {560, 160}), ok);

  canvas->AddComponent<SUIPanelInputNickname>();
}

}  // namespace panels
