#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The names and paths by which the game finds its scene objects, written once: the scene builders
// name the objects with these, and the panels, the board and the pieces look them up by the paths
// made of them. It sits in flow/ so that the board and the pieces, which may not reach up into
// screens/ or scenes/, read the same names as the builders.
namespace paths {

// An object name, or a slash-separated path of names, usable where a name or path is taken.
template <std::size_t N>
struct Name {
  char chars[N]{};
  constexpr Name() = default;
  constexpr Name(const char (&text)[N]) {
    for (std::size_t i = 0; i < N; ++i) chars[i] = text[i];
  }
  constexpr std::string_view view() const { return {chars, N - 1}; }
  constexpr operator std::string_view() const { return view(); }
  operator std::string() const { return std::string(view()); }
  const char* c_str() const { return chars; }
};

// "a/b/c" from its names.
template <std::size_t... N>
constexpr Name<(N + ...)> Join(const Name<N>&... names) {
  Name<(N + ...)> out;
  std::size_t at = 0;
  auto append = [&](std::string_view name) {
    if (at > 0) out.chars[at++] = '/';
    for (char c : name) out.chars[at++] = c;
  };
  (append(names.view()), ...);
  out.chars[at] = '\0';
  return out;
}

// The widget root of both scenes; every panel root is a child of it.
inline constexpr Name kCanvas{"Canvas"};

// Names shared by several panels.
inline constexpr Name kButtonClose{"Button_Close"};
inline constexpr Name kButtonPlay{"Button_Play"};
inline constexpr Name kButtonRank{"Button_Rank"};
inline constexpr Name kTextBestScore{"Text_Best_Score"};
inline constexpr Name kPanelScore{"Panel_Score"};
// A button's icon child, and the button of a settings switch row.
inline constexpr Name kImage{"Image"};
inline constexpr Name kButton{"Button"};

namespace start {
inline constexpr Name kRoot{"Panel_Start"};
inline constexpr Name kBestScoreCard{"Image_Best_Score_BG"};
inline constexpr auto kBestScore = Join(kBestScoreCard, kTextBestScore);
inline constexpr Name kButtonStart{"Button_Start"};
inline constexpr Name kButtonSettings{"Button_Settings"};
inline constexpr Name kButtonMoreGame{"Button_MoreGame"};
}  // namespace start

namespace settings {
inline constexpr Name kRoot{"Panel_Settings"};
inline constexpr Name kSoundRow{"Panel_Sound"};
inline constexpr Name kMusicRow{"Panel_Music"};
inline constexpr auto kSoundButton = Join(kSoundRow, kButton);
inline constexpr auto kMusicButton = Join(kMusicRow, kButton);
inline constexpr auto kSoundImage = Join(kSoundRow, kButton, kImage);
inline constexpr auto kMusicImage = Join(kMusicRow, kButton, kImage);
}  // namespace settings

namespace game {
inline constexpr Name kRoot{"Panel_Game"};
inline constexpr Name kButtonPause{"Button_Pause"};
inline constexpr Name kTextCurrentScore{"Text_Current_Score"};
inline constexpr auto kBestScore = Join(kPanelScore, kTextBestScore);
inline constexpr auto kCurrentScore = Join(kPanelScore, kTextCurrentScore);
}  // namespace game

namespace pause {
inline constexpr Name kRoot{"Panel_Pause"};
inline constexpr Name kButtonHome{"Button_Home"};
inline constexpr Name kButtonMusic{"Button_Music"};
inline constexpr Name kButtonRestart{"Button_Restart"};
inline constexpr auto kMusicImage = Join(kButtonMusic, kImage);
}  // namespace pause

namespace result {
inline constexpr Name kRoot{"Panel_Result"};
inline constexpr Name kButtonShare{"Button_Share"};
inline constexpr Name kButtonGood{"Button_Good"};
inline constexpr Name kTextScore{"Text_Score"};
inline constexpr auto kBestScore = Join(kPanelScore, kTextBestScore);
inline constexpr auto kScore = Join(kPanelScore, kTextScore);
}  // namespace result

namespace rank {
inline constexpr Name kRoot{"Panel_Rank"};
inline constexpr Name kScrollView{"Scroll View"};
inline constexpr Name kViewport{"Viewport"};
inline constexpr Name kContentNode{"Content"};
inline constexpr Name kEmptyNote{"Text_Empty"};
inline constexpr auto kContent = Join(kScrollView, kViewport, kContentNode);
inline constexpr auto kStatus = Join(kScrollView, kViewport, kEmptyNote);
// One row of the list (the template's name; copies are "Text_Object_<i>") and its parts.
inline constexpr Name kRow{"Text_Object"};
inline constexpr Name kRowRank{"Text_Rank"};
inline constexpr Name kRowNickname{"Text_Nickname"};
inline constexpr Name kRowScore{"Text_Score"};
inline constexpr Name kRowBadge{"Image_Badge"};
}  // namespace rank

namespace nickname {
inline constexpr Name kRoot{"Panel_Input_Nickname"};
inline constexpr Name kButtonOK{"Button_OK"};
inline constexpr Name kInputField{"InputField_Nickname"};
inline constexpr Name kErrorTips{"Text_Error_Tips"};
}  // namespace nickname

// The objects of the world, outside the canvas: the board, its holders, the camera and the
// objects that carry the game's components.
namespace world {
// The camera of both scenes; the HUD layout reads its view to hang the strip above the board.
inline constexpr Name kMainCamera{"Main Camera"};
// The music player of both scenes.
inline constexpr Name kAudioManager{"AudioManager"};
// The board's frame, behind the cells; the HUD layout finds the board's top edge from it.
inline constexpr Name kBoardFrame{"Board_Frame"};
// The object of the "Game" scene carrying the board rules (SLogicManager) and the game state
// (SGameManager).
inline constexpr Name kLogicInstance{"LogicInstance"};

// The root of the board's cells and of the dealt shapes.
inline constexpr Name kHolders{"Holders"};
inline constexpr Name kBlockHoldersNode{"BlockHolders"};
inline constexpr Name kShapeHoldersNode{"ShapeHolders"};
// The parent of the 64 board cells, and the parent of the dealt shapes.
inline constexpr auto kBlockHolders = Join(kHolders, kBlockHoldersNode);
inline constexpr auto kShapeHolders = Join(kHolders, kShapeHoldersNode);

// A block's children, on a board cell and in a shape alike: the coloured face and its glow.
inline constexpr Name kBlockFace{"Block"};
inline constexpr Name kBlockGlow{"Sprite_Glow"};

// A board cell is "Block_<row>_<col>" under the block holder. The name carries the cell's place:
// SUtils::GetLogicPosByName reads the row and the column back from it.
inline constexpr Name kBlockPrefix{"Block_"};
inline std::string Cell(std::int32_t row, std::int32_t col) {
  return std::string(kBlockPrefix.view()) + std::to_string(row) + '_' + std::to_string(col);
}
// The cell's path from the root, for a lookup that has no holder at hand.
inline std::string CellPath(std::int32_t row, std::int32_t col) {
  return std::string(kBlockHolders.view()) + '/' + Cell(row, col);
}
// The i-th block of a shape template.
inline std::string ShapeBlock(int index) {
  return std::string(kBlockPrefix.view()) + std::to_string(index);
}

// A shape template, and every shape dealt from it, is "Shape_<kind name>".
inline constexpr Name kShapePrefix{"Shape_"};
inline std::string Shape(std::string_view kindName) {
  return std::string(kShapePrefix.view()) + std::string(kindName);
}

// A one-shot sound's own short-lived object, "Audio:<clip>".
inline constexpr Name kSoundPrefix{"Audio:"};
inline std::string Sound(std::string_view clipName) {
  return std::string(kSoundPrefix.view()) + std::string(clipName);
}

// The two objects of the online services that outlive every scene load.
inline constexpr Name kRecordManager{"RecordManager"};
inline constexpr Name kAdsManager{"ADSManager"};
}  // namespace world

}  // namespace paths
