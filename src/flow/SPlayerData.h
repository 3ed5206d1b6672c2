#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/prefs/PreferenceStore.h"

// What the game remembers about the player between runs: the music and sound switches and the
// best score. Reads come from memory; every accepted change is written through to the store.
class SPlayerData {
 public:
  // A standalone instance over any store. The store is read here and not written.
  explicit SPlayerData(std::shared_ptr<vorna::PreferenceStore> store);

  // The instance of the run. The program installs it over the real store at start-up with
  // CreateInstance; used before that, it lives over an in-memory store (with a warning), so
  // nothing that runs without a data folder has to set one up.
  static SPlayerData& Instance();
  // Replaces the instance of the run; references to the old one must not be kept.
  static SPlayerData& CreateInstance(std::shared_ptr<vorna::PreferenceStore> store);
  static void DestroyInstance();

  bool isMusicOn() const { return _isMusicOn; }
  // A change is stored as "True"/"False" under "MUSIC_ON" and raises MUSIC_ON_OFF_UPDATE.
  void isMusicOn(bool value);
  bool isSoundOn() const { return _isSoundOn; }
  // A change is stored under "SOUND_ON" and raises SOUND_ON_OFF_UPDATE.
  void isSoundOn(bool value);
  std::int32_t bestScore() const { return _bestScore; }
  // Only a higher score is taken (and stored under "MAX_SCORE"); the best score never goes down.
  void bestScore(std::int32_t value);

  // "true"/"false" in any letter case, blanks around ignored; nothing for any other text.
  static std::optional<bool> ParseSwitch(std::string_view text);

 private:
  static constexpr std::string_view DATA_KEY_MUSIC_ON = "MUSIC_ON";
  static constexpr std::string_view DATA_KEY_SOUND_ON = "SOUND_ON";
  static constexpr std::string_view DATA_KEY_BEST_SCORE = "MAX_SCORE";

  bool ReadSwitch(std::string_view key) const;

  bool _isMusicOn = true;
  bool _isSoundOn = true;
  std::int32_t _bestScore = 0;
  std::shared_ptr<vorna::PreferenceStore> _store;
};
