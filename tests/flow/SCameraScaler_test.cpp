/*
 * Steps small scenes frame by frame at chosen screen sizes and checks the orthographic size a
 * camera ends with. The scaler acts once, in its first frame: the visible width is 2 x size x
 * screen width / screen height, and when that falls short of the design width the size is raised
 * until both match. Two tests build a lone camera; the last loads the game scene and checks that
 * the fitting comes before the side slots are placed.
 */
#include "flow/SCameraScaler.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "board/SUtils.h"
#include "flow/SEventManager.h"
#include "flow/SGameManager.h"
#include "flow/SPlayerData.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/prefs/MemoryPreferenceStore.h"
#include "scenes/Scenes.h"
#include "support/Harness.h"

using vorna::Camera;

TEST(SCameraScaler, WidensOnlyViewsNarrowerThanTheDesignWidth) {
  struct Case {
    const char* name;
    int w, h;
    float size;
    float want;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"phone 9:16: 5.4 wide, widened to 6.4",
       1080,
       1920,
       4.8f,
       6.4f / 1.125f,
       {"SCameraScaler -----> current screenHeight: 1920",
        "SCameraScaler -----> change new orthographicSize: 5.688889"}},
      {"tablet 3:4: 7.2 wide, kept",
       1536,
       2048,
       4.8f,
       4.8f,
       {"SCameraScaler -----> current screenHeight: 2048"}},
      {"the design screen itself, kept",
       640,
       960,
       4.8f,
       4.8f,
       {"SCameraScaler -----> current screenHeight: 960"}},
      // 2 x 3.2 x 1 is 6.4 to the last bit: equal is wide enough, so not even the same size is set again.
      {"square screen exactly 6.4 wide, kept",
       800,
       800,
       3.2f,
       3.2f,
       {"SCameraScaler -----> current screenHeight: 800"}},
      {"landscape, kept", 1920, 1080, 4.8f, 4.8f, {"SCameraScaler -----> current screenHeight: 1080"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vorna::test::Harness h(c.w, c.h);
    vorna::SceneObject* cam = h.engine().CreateObject("Main Camera");
    auto* camera = cam->AddComponent<Camera>(c.size);
    cam->AddComponent<SCameraScaler>();
    EXPECT_EQ(camera->orthographicSize, c.size) << "nothing happens before the component starts";
    // Drops whatever setting up the scene logged, so the exact comparison below sees only the
    // start's own lines.
    h.log().Clear();
    h.Step(1);
    EXPECT_EQ(camera->orthographicSize, c.want);
    EXPECT_EQ(h.log().Texts(vorna::LogLevel::Debug), c.lines);
    // Counted over all levels, so a warning or an error beside the expected debug lines would fail
    // here too.
    EXPECT_EQ(h.log().Texts().size(), c.lines.size());
    // The visible width never ends up below the design width.
    EXPECT_GE(2 * SUtils::MaxX(), 6.4f - 1e-5f);

    // Once at start only: a size changed later is left alone and nothing more is logged.
    camera->orthographicSize = 1.0f;
    h.Step(3);
    EXPECT_EQ(camera->orthographicSize, 1.0f);
    EXPECT_EQ(h.log().Texts().size(), c.lines.size());
  }
}

TEST(SCameraScaler, DesignWidthIsASetting) {
  vorna::test::Harness h(1080, 1920);
  vorna::SceneObject* cam = h.engine().CreateObject("Main Camera");
  auto* camera = cam->AddComponent<Camera>(4.8f);
  // Must be set before the first step, since the scaler reads it at start: 9.0 / (2 x 0.5625)
  // gives 8.0.
  cam->AddComponent<SCameraScaler>()->devWidth = 9.0f;
  h.Step(1);
  EXPECT_FLOAT_EQ(camera->orthographicSize, 8.0f);
}

TEST(SCameraScaler, GameSceneIsFittedBeforeTheShapesTakeTheirSlots) {
  SEventManager::Reset();
  // Installed before the scene loads, so the game plays on an empty in-memory store. The inner
  // block then destroys the engine before this instance goes.
  SPlayerData::CreateInstance(std::make_shared<vorna::MemoryPreferenceStore>());
  {
    vorna::test::Harness h(1080, 1920);
    vorna::RegisterScenes(h.engine());
    h.engine().LoadSceneNow("Game");
    EXPECT_EQ(h.log().Count("SCameraScaler -----> change new orthographicSize: 5.688889"), 1);
    EXPECT_FLOAT_EQ(SUtils::MaxX(), 3.2f);
    // The side slots are placed from the fitted half-width: 0.5 x 3.2 + 0.3.
    EXPECT_EQ(h.log().CountPrefix("SShapeControlls -> CutInFromLeft shapeType:"), 1);
    bool left = false;
    // Fitting too late would show here: the unfitted half-width is 4.8 x 0.5625 = 2.7, which would
    // put the slot at -1.65 instead of -1.90.
    for (const std::string& line : h.log().Texts())
      if (line.rfind("SShapeControlls -> CutInFromLeft", 0) == 0)
        left = line.ends_with("_basePos:(-1.90, -3.24, 0.00)");
    EXPECT_TRUE(left);
  }
  SPlayerData::DestroyInstance();
  SEventManager::Reset();
}
