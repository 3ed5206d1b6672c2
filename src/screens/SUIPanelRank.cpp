#include "screens/SUIPanelRank.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "board/SSettings.h"
#include "flow/ScenePaths.h"
#include "online/SRecordManager.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/net/HttpResult.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIScrollView.h"
#include "platform/ui/UIText.h"

using EVENT = SEventManager::EVENT;
using vorna::SceneObject;

namespace {

constexpr const char* kLoadingText = "Loading\u2026";
constexpr const char* kUnreachableText = "Couldn't reach the leaderboard";
constexpr const char* kNotAnsweringText = "The leaderboard isn't answering";
constexpr const char* kBadReplyText = "The leaderboard sent a bad reply";

// What the list says when a ranking query failed, from the kind of failure the client reports.
const char* FailureText(const EventArgs& args) {
  using Failure = vorna::HttpResult::Failure;
  const auto* kind = args.size() > 1 ? std::get_if<std::int32_t>(&args[1]) : nullptr;
  switch (kind ? static_cast<Failure>(*kind) : Failure::Unreachable) {
    case Failure::NotAnswering:
      return kNotAnsweringText;
    case Failure::BadReply:
      return kBadReplyText;
    default:
      return kUnreachableText;
  }
}

// What a row shows for a reply value: a string's characters, a number's digits. A missing or null
// value is a reply the panel cannot show, and stops the rebuild there.
std::string RowText(const nlohmann::json& entry, const char* key) {
  const nlohmann::json& value = entry.at(key);
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) throw std::runtime_error(fmt::format("\"{0}\" is null", key));
  return value.dump();
}

void SetRowText(SceneObject* row, std::string_view child, std::string text) {
  SceneObject* obj = row->FindChild(child);
  auto* widget = obj ? obj->GetComponent<vorna::UIText>() : nullptr;
  if (!widget) throw std::runtime_error(fmt::format("the rank row has no text \"{0}\"", child));
  widget->SetText(std::move(text));
}

// The first three places wear medal colours on their badge, with a dark number that reads on the
// light metal; every other row keeps the template's look.
void TintMedal(SceneObject* row, const std::string& rank) {
  static constexpr vorna::Color kMedals[] = {
      {1.00f, 0.78f, 0.25f, 1.0f},  // gold
      {0.76f, 0.80f, 0.88f, 1.0f},  // silver
      {0.86f, 0.55f, 0.33f, 1.0f},  // bronze
  };
  static constexpr vorna::Color kOnMedal{0.11f, 0.12f, 0.19f, 1.0f};
  if (rank != "1" && rank != "2" && rank != "3") return;
  SceneObject* badge = row->FindChild(paths::rank::kRowBadge);
  auto* image = badge ? badge->GetComponent<vorna::UIImage>() : nullptr;
  SceneObject* number = row->FindChild(paths::rank::kRowRank);
  auto* text = number ? number->GetComponent<vorna::UIText>() : nullptr;
  if (!image || !text) return;
  image->color = kMedals[rank[0] - '1'];
  text->color = kOnMedal;
}

constexpr SUIObjectBase::Button<SUIPanelRank> kButtons[] = {
    {paths::kButtonClose, &SUIPanelRank::onClickButtonClose},
};

}  // namespace

void SUIPanelRank::UI_Awake() {
  _rootPanel = FindPanelRoot(paths::rank::kRoot);
  FindButtons(kButtons);
  _contentScrollView = FindBelowRoot(paths::rank::kContent);
  _statusNote = _rootPanel ? _rootPanel->Find(paths::rank::kStatus) : nullptr;
  if (auto* note = _statusNote ? _statusNote->GetComponent<vorna::UIText>() : nullptr)
    _emptyText = note->text();
}

void SUIPanelRank::SetStatus(const std::string& text) {
  if (auto* note = _statusNote ? _statusNote->GetComponent<vorna::UIText>() : nullptr) note->SetText(text);
}

void SUIPanelRank::UI_RegisterEvent() {
  SubscribeGlobal(EVENT::UI_ACTIVE_RANK, &SUIPanelRank::EventCallBackActiveRankUI);
  Subscribe(EVENT::HTTP_QUERY_RECORD_RESPOND, &SUIPanelRank::EventCallBackRankData);
  Subscribe(EVENT::HTTP_QUERY_RECORD_FAILED, &SUIPanelRank::EventCallBackRankFailed);
}

void SUIPanelRank::UI_RefreshInfo() {
  vorna::Log::Debug("UIPanelRank -> RefreshUIInfo");
}

void SUIPanelRank::EventCallBackActiveRankUI(EVENT, const EventArgs&) {
  vorna::Log::Debug("UIPanelRank -> EventCallBackActiveRankUI");
  if (_rootPanel) _rootPanel->SetActive(true);
  // A list opened again starts at its top; the rows themselves stay until the reply replaces them.
  if (SceneObject* view = _rootPanel ? _rootPanel->FindChild(paths::rank::kScrollView) : nullptr)
    if (auto* scroll = view->GetComponent<vorna::UIScrollView>()) scroll->SetScrollOffset(0);
  SRecordManager* records = SRecordManager::Instance();
  if (!records) {
    vorna::Log::Error("UIPanelRank -> no leaderboard client, the ranking is not asked for");
    SetStatus(kUnreachableText);
    return;
  }
  SetStatus(kLoadingText);
  records->QueryRecord("Total", 1, SSettings::queryRankRecordMaxCount);
}

void SUIPanelRank::EventCallBackRankData(EVENT, const EventArgs& args) {
  vorna::Log::Debug("UIPanelRank -> EventCallBackRankData");
  if (!DestroyContentChild()) return;
  // Said until the rows are built: a reply the panel cannot read leaves it showing.
  SetStatus(kBadReplyText);
  RefreshCurIndexAllRankInfo(std::get<std::string>(args.at(0)));
  SetStatus(_emptyText);
}

void SUIPanelRank::EventCallBackRankFailed(EVENT, const EventArgs& args) {
  vorna::Log::Debug("UIPanelRank -> EventCallBackRankFailed");
  // The rows of the last reply stay over the note; it shows only when there are none.
  SetStatus(FailureText(args));
}

bool SUIPanelRank::DestroyContentChild() {
  vorna::Engine& e = LiveEngine();
  SceneObject* content = e.FindActive(paths::rank::kContent);
  if (!content) return false;
  // At once, not at the end of the frame: the layout must never see the old rows beside the new.
  for (SceneObject* row : content->Children()) e.DestroyNow(row);
  return true;
}

void SUIPanelRank::RefreshCurIndexAllRankInfo(const std::string& jsonString) {
  const nlohmann::json reply = nlohmann::json::parse(jsonString);
  const nlohmann::json& list = reply.at("RankInfoList");
  if (!list.is_array()) throw std::runtime_error("\"RankInfoList\" is not an array");
  if (!textObject) throw std::runtime_error("the rank panel has no row template");
  if (!_contentScrollView) throw std::runtime_error("the rank panel has no content node");

  const std::size_t n = std::min(list.size(), static_cast<std::size_t>(SSettings::queryRankRecordMaxCount));
  for (std::size_t i = 0; i < n; ++i) {
    // Made straight under the content node, as its last child: rows have no world placement of
    // their own (the layout places them), and no new scene root appears mid-frame.
    SceneObject* row = LiveEngine().Instantiate(*textObject, _contentScrollView);
    row->SetName(fmt::format("{0}_{1}", paths::rank::kRow.view(), i));
    row->SetLocalScale({1, 1, 1});
    const nlohmann::json& entry = list.at(i);
    std::string rank = RowText(entry, "PlayerRank");
    SetRowText(row, paths::rank::kRowRank, rank);
    SetRowText(row, paths::rank::kRowNickname, RowText(entry, "PlayerName"));
    SetRowText(row, paths::rank::kRowScore, RowText(entry, "PlayerScore"));
    TintMedal(row, rank);
  }
}

void SUIPanelRank::onClickButtonClose(SceneObject*) {
  vorna::Log::Debug("UIPanelRank -> onClickButtonClose");
  PlayClickSound();
  if (_rootPanel) _rootPanel->SetActive(false);
}
