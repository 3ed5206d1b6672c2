#pragma once

#include <memory>
#include <string>

#include "flow/SEventManager.h"
#include "screens/SUIObjectBase.h"

// The online leaderboard: a scrolling list of at most 100 rows (rank, nickname, score). Shown by
// UI_ACTIVE_RANK, which also asks the leaderboard client for the ranking; every reply replaces the
// rows. The rows on screen are the only copy of the ranking the game keeps.
class SUIPanelRank : public vorna::ComponentOf<SUIPanelRank, SUIObjectBase> {
 public:
  // One row: children "Text_Rank", "Text_Nickname" and "Text_Score", each with a text widget.
  std::shared_ptr<const vorna::SceneObject> textObject;

  void EventCallBackActiveRankUI(SEventManager::EVENT ev, const EventArgs& args);
  void EventCallBackRankData(SEventManager::EVENT ev, const EventArgs& args);
  // The ranking query got no reply: the list says why (not reachable, not answering, a bad reply)
  // where it would say it is empty.
  void EventCallBackRankFailed(SEventManager::EVENT ev, const EventArgs& args);
  // Builds one row per entry of a ranking reply under the content node. Throws on a reply it
  // cannot read; the rows built before the fault stay.
  void RefreshCurIndexAllRankInfo(const std::string& jsonString);
  // Removes every row, if the list is on screen; false when it is not (the reply is then dropped).
  bool DestroyContentChild();
  void onClickButtonClose(vorna::SceneObject* buttonObject);

 protected:
  void UI_Awake() override;
  void UI_Update() override {}
  void UI_RegisterEvent() override;
  void UI_RefreshInfo() override;

 private:
  vorna::Ref<vorna::SceneObject> _contentScrollView;
  // The note under the rows, seen only while no row covers it: "Loading…" while a query is out,
  // a failure after one failed, the scene's own empty-board text otherwise.
  vorna::Ref<vorna::SceneObject> _statusNote;
  std::string _emptyText;
  void SetStatus(const std::string& text);
};
