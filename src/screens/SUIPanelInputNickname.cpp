/*
 * Runs the nickname dialog from its opening event to the record commit. OK leads to
 * CheckInputNickname, which reads the field and collects NicknameFailures; an empty list goes on
 * to CommitRankInfo, which closes the dialog, and a filled one goes to ShowErrorTips with the
 * dialog left open. The error tip is hidden once at Start through UI_RefreshInfo, and after that
 * only a check changes it.
 */
#include "screens/SUIPanelInputNickname.h"

#include "common/NicknameRule.h"
#include "flow/SGameManager.h"
#include "flow/ScenePaths.h"
#include "online/SRecordManager.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/UIInputField.h"
#include "platform/ui/UIText.h"

using EVENT = SEventManager::EVENT;
using vorna::SceneObject;

namespace {

constexpr SUIObjectBase::Button<SUIPanelInputNickname> kButtons[] = {
    {paths::nickname::kButtonOK, &SUIPanelInputNickname::OnClickButtonOK},
    {paths::kButtonClose, &SUIPanelInputNickname::OnClickButtonClose},
};

}  // namespace

bool SUIPanelInputNickname::HasOnlyNicknameCharacters(std::string_view nickname) {
  return vorna::NicknameRule::HasOnlyNicknameCharacters(nickname);
}

bool SUIPanelInputNickname::IsWithinNicknameLength(std::string_view nickname) {
  return vorna::NicknameRule::IsWithinLength(nickname);
}

std::vector<std::string_view> SUIPanelInputNickname::NicknameFailures(std::string_view nickname) {
  std::vector<std::string_view> failures;
  // The two tests are independent, so one nickname can fail both: a name that is too long and also
  // holds a forbidden character returns two messages, and the player is left reading the length
  // one.
  if (!HasOnlyNicknameCharacters(nickname)) failures.push_back(kCharactersMessage);
  if (!IsWithinNicknameLength(nickname)) failures.push_back(kLengthMessage);
  return failures;
}

void SUIPanelInputNickname::UI_Awake() {
  _rootPanel = FindPanelRoot(paths::nickname::kRoot);
  FindButtons(kButtons);
  _nicknameInputField = FindBelowRoot(paths::nickname::kInputField);
  _errorTipsText = FindBelowRoot(paths::nickname::kErrorTips);
}

// The card opens at the end of a game: its texts are ready by then.
void SUIPanelInputNickname::UI_Start() {
  PrepareRootWhileHidden();
}

void SUIPanelInputNickname::UI_RegisterEvent() {
  Subscribe(EVENT::UI_ACTIVE_INPUT_NICKNAME, &SUIPanelInputNickname::EventCallBackActiveUI);
}

void SUIPanelInputNickname::UI_RefreshInfo() {
  // Hides the tip's object and leaves its text alone, so ShowErrorTips has to activate the object
  // again before a message can be seen.
  if (_errorTipsText) _errorTipsText->SetActive(false);
}

void SUIPanelInputNickname::EventCallBackActiveUI(EVENT, const EventArgs&) {
  vorna::Log::Debug("SUIPanelInputNickname -> EventCallBackActiveUI");
  // Nothing is reset: a nickname typed before and a message shown before are still there.
  if (_rootPanel) _rootPanel->SetActive(true);
}

void SUIPanelInputNickname::OnClickButtonOK(SceneObject*) {
  vorna::Log::Debug("UIPanelInputNickname -> OnClickButtonOK");
  PlayClickSound();
  CheckInputNickname();
}

void SUIPanelInputNickname::OnClickButtonClose(SceneObject*) {
  vorna::Log::Debug("UIPanelInputNickname -> OnClickButtonClose");
  PlayClickSound();
  if (_rootPanel) _rootPanel->SetActive(false);
}

void SUIPanelInputNickname::CheckInputNickname() {
  vorna::Log::Debug("SUIPanelInputNickname -> CheckInputNickname");
  // Searched among the active objects at each check, so a field that is hidden or gone ends the
  // check with an error line and leaves the dialog as it is.
  SceneObject* fieldObject = LiveEngine().FindActive(paths::nickname::kInputField);
  auto* field = fieldObject ? fieldObject->GetComponent<vorna::UIInputField>() : nullptr;
  if (!field) {
    vorna::Log::Error("SUIPanelInputNickname -> no active \"InputField_Nickname\", nothing is checked");
    return;
  }
  // The same string is checked and then committed, so what passes the rule is exactly what is
  // handed on.
  const std::string nickname = field->text();
  const std::vector<std::string_view> failures = NicknameFailures(nickname);
  // Each failed condition writes its message in turn; the last one written is what the player reads.
  for (std::string_view message : failures) ShowErrorTips(message);
  if (!failures.empty()) return;
  // Takes down the message of an earlier failed attempt, which would otherwise still show the next
  // time the dialog opens.
  if (_errorTipsText) _errorTipsText->SetActive(false);
  CommitRankInfo(nickname);
}

void SUIPanelInputNickname::CommitRankInfo(const std::string& nickname) {
  vorna::Log::Debug("SUIPanelInputNickname -> CommitRankInfo");
  SRecordManager* records = SRecordManager::Instance();
  SGameManager* game = SGameManager::Instance();
  // Both are needed: one takes the record, the other supplies the score as it stands now. If both
  // are missing, the log names the leaderboard client.
  if (records && game)
    records->CommitRecord(nickname, game->currentScore());
  else
    vorna::Log::Error("SUIPanelInputNickname -> no {0}, the nickname is not sent",
                      records ? "game" : "leaderboard client");
  // The dialog closes whether or not a record was handed over.
  if (_rootPanel) _rootPanel->SetActive(false);
}

void SUIPanelInputNickname::ShowErrorTips(std::string_view message) {
  if (!_errorTipsText) return;
  _errorTipsText->SetActive(true);
  if (auto* text = _errorTipsText->GetComponent<vorna::UIText>()) text->SetText(std::string(message));
}
