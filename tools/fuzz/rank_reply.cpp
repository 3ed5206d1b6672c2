// The leaderboard's reply through the rank panel's row building, in the real "Start" scene: any
// bytes the server (or something pretending to be it) sends must neither crash the game nor leave
// the list in a state the panel could not have built: at most 100 rows, each with its three texts.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "FuzzCheck.h"
#include "flow/SEventManager.h"
#include "flow/SPlayerData.h"
#include "platform/backends/desktop/DesktopServices.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/SceneObject.h"
#include "platform/prefs/MemoryPreferenceStore.h"
#include "platform/ui/UIText.h"
#include "scenes/Scenes.h"

namespace {

// Rows are measured and drawn with the desktop's fonts, as the game shows them.
[[maybe_unused]] const bool kDesktopText = (vorna::DesktopServices::InstallForProcess(), true);

struct Game {
  vorna::NullRenderer renderer{1080, 1920};
  std::unique_ptr<vorna::Engine> engine;
  Game() {
    vorna::Log::SetConsoleEnabled(false);
    SPlayerData::CreateInstance(std::make_shared<vorna::MemoryPreferenceStore>());
    engine = std::make_unique<vorna::Engine>(&renderer);
    engine->SetFixedStep(1.0f / 60.0f);
    vorna::RegisterScenes(*engine);
    engine->LoadSceneNow("Start");
    SEventManager::FireEvent(SEventManager::EVENT::UI_ACTIVE_RANK, {});
    engine->Frame();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Game game;
  std::string body(reinterpret_cast<const char*>(data), size);
  SEventManager::FireEvent(SEventManager::EVENT::HTTP_QUERY_RECORD_RESPOND, {body});
  game.engine->Frame();
  vorna::SceneObject* content = game.engine->FindActive("Canvas/Panel_Rank/Scroll View/Viewport/Content");
  FUZZ_CHECK(content != nullptr);
  int rows = 0;
  for (vorna::SceneObject* row : content->Children()) {
    if (!row->activeSelf() || row->name().rfind("Text_Object_", 0) != 0) continue;
    ++rows;
    for (const char* field : {"Text_Rank", "Text_Nickname", "Text_Score"}) {
      vorna::SceneObject* text = row->FindChild(field);
      FUZZ_CHECK(text != nullptr && text->GetComponent<vorna::UIText>() != nullptr);
    }
  }
  FUZZ_CHECK(rows <= 100);
  return 0;
}
