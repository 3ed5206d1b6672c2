#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/NicknameRule.h"
#include "flow/SEventManager.h"
#include "screens/SUIObjectBase.h"

// The dialog that puts a new best score on the online leaderboard: the player types a nickname,
// OK checks it and either says what is wrong or submits it with the final score and closes; the
// close button dismisses it without sending anything. Shown by UI_ACTIVE_INPUT_NICKNAME.
class SUIPanelInputNickname : public vorna::ComponentOf<SUIPanelInputNickname, SUIObjectBase> {
 public:
  static constexpr std::string_view kCharactersMessage =
      "No special characters can be contained in the nickname!";
  static constexpr std::string_view kLengthMessage = "The nickname exceeds the maximum length!";
  // Longest nickname, in UTF-16 code units (as phone text fields count).
  static constexpr std::size_t kMaxNicknameLength = vorna::NicknameRule::kMaxLength;

  // The two halves of the nickname rule (common/NicknameRule.h), one message each.
  static bool HasOnlyNicknameCharacters(std::string_view nickname);
  static bool IsWithinNicknameLength(std::string_view nickname);
  // The messages a nickname earns, in the order the dialog writes them (so the last is the one left
  // on screen): the characters message, then the length message. Empty: the nickname is accepted.
  static std::vector<std::string_view> NicknameFailures(std::string_view nickname);
  static bool IsValidNickname(std::string_view nickname) { return NicknameFailures(nickname).empty(); }

  void EventCallBackActiveUI(SEventManager::EVENT ev, const EventArgs& args);
  void OnClickButtonOK(vorna::SceneObject* buttonObject);
  void OnClickButtonClose(vorna::SceneObject* buttonObject);
  void CheckInputNickname();
  void CommitRankInfo(const std::string& nickname);

 protected:
  void UI_Awake() override;
  void UI_Start() override;
  void UI_RegisterEvent() override;
  void UI_RefreshInfo() override;

 private:
  void ShowErrorTips(std::string_view message);

  vorna::Ref<vorna::SceneObject> _nicknameInputField;
  vorna::Ref<vorna::SceneObject> _errorTipsText;
};
