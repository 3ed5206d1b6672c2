#include "flow/SPlayerData.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "flow/SEventManager.h"
#include "platform/engine/Log.h"
#include "platform/prefs/MemoryPreferenceStore.h"

namespace {

std::unique_ptr<SPlayerData>& InstanceSlot() {
  static std::unique_ptr<SPlayerData> instance;
  return instance;
}

std::string_view SwitchText(bool value) {
  return value ? "True" : "False";
}

}  // namespace

SPlayerData::SPlayerData(std::shared_ptr<vorna::PreferenceStore> store) : _store(std::move(store)) {
  if (!_store) _store = std::make_shared<vorna::MemoryPreferenceStore>();
  _isMusicOn = ReadSwitch(DATA_KEY_MUSIC_ON);
  _isSoundOn = ReadSwitch(DATA_KEY_SOUND_ON);
  _bestScore = _store->GetInt(DATA_KEY_BEST_SCORE, 0);
  if (_bestScore < 0) {
    // No game scores below zero: a negative record is damage, and 0 lets the next game set a real one.
    vorna::Log::Warning("SPlayerData -> ignored {0}: {1} is below zero", DATA_KEY_BEST_SCORE, _bestScore);
    _bestScore = 0;
  }
}

SPlayerData& SPlayerData::Instance() {
  auto& slot = InstanceSlot();
  if (!slot) {
    vorna::Log::Warning("SPlayerData -> no preference store was set; preferences are kept in memory only");
    slot = std::make_unique<SPlayerData>(std::make_shared<vorna::MemoryPreferenceStore>());
  }
  return *slot;
}

SPlayerData& SPlayerData::CreateInstance(std::shared_ptr<vorna::PreferenceStore> store) {
  InstanceSlot() = std::make_unique<SPlayerData>(std::move(store));
  return *InstanceSlot();
}

void SPlayerData::DestroyInstance() {
  InstanceSlot().reset();
}

void SPlayerData::isMusicOn(bool value) {
  if (value == _isMusicOn) return;
  _isMusicOn = value;
  _store->SetString(DATA_KEY_MUSIC_ON, SwitchText(value));
  SEventManager::FireEvent(SEventManager::EVENT::MUSIC_ON_OFF_UPDATE, {});
}

void SPlayerData::isSoundOn(bool value) {
  if (value == _isSoundOn) return;
  _isSoundOn = value;
  _store->SetString(DATA_KEY_SOUND_ON, SwitchText(value));
  SEventManager::FireEvent(SEventManager::EVENT::SOUND_ON_OFF_UPDATE, {});
}

void SPlayerData::bestScore(std::int32_t value) {
  if (value <= _bestScore) return;
  // Another copy of the game on the same data folder may have stored a higher score meanwhile; the
  // store keeps the higher one, and so does this copy.
  _bestScore = std::max(value, _store->RaiseInt(DATA_KEY_BEST_SCORE, value));
}

std::optional<bool> SPlayerData::ParseSwitch(std::string_view text) {
  auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  if (lower == "true") return true;
  if (lower == "false") return false;
  return std::nullopt;
}

bool SPlayerData::ReadSwitch(std::string_view key) const {
  std::string text = _store->GetString(key, SwitchText(true));
  if (auto value = ParseSwitch(text)) return *value;
  // Only "True" and "False" are ever stored; anything else is damage, and on is the default.
  vorna::Log::Warning("SPlayerData -> ignored {0}: \"{1}\" is not True or False", key, text);
  return true;
}
