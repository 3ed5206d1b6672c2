// One whole game played by the bot, headless, with the null renderer and with the offscreen
// software renderer at 1080x1920. Compare its per-frame CPU time with BM_EmptyFrame of the same run.
#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>

#include "app/Bot.h"
#include "flow/SEventManager.h"
#include "flow/SGameManager.h"
#include "flow/SPlayerData.h"
#include "platform/backends/sdl/SdlRenderer.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/prefs/MemoryPreferenceStore.h"
#include "scenes/Scenes.h"

using namespace vorna;

namespace {

// Processor time used by the whole process, all its threads together, so time spent asleep or
// waiting is not counted. 1 s and 500,000,000 ns come back as 1.5.
double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// Plays one whole game per round and sums its figures over all rounds. The size w by h matters
// only to the software renderer; when none is asked for or none can be created, a 1080x1920 null
// renderer takes its place.
void PlayOneGame(benchmark::State& state, bool software, int w = 1080, int h = 1920) {
  Log::SetConsoleEnabled(false);
  long long frames = 0, drawn = 0;
  double cpu = 0, drawnCpu = 0, worst = 0;
  long long worstAt = 0, over16 = 0;
  for (auto _ : state) {
    SEventManager::Reset();
    SPlayerData::CreateInstance(std::make_shared<MemoryPreferenceStore>());
    std::unique_ptr<Renderer> renderer;
    if (software) renderer = SdlRenderer::CreateOffscreen(w, h, nullptr);
    if (!renderer) renderer = std::make_unique<NullRenderer>(1080, 1920);
    {
      // The engine holds a raw pointer to the renderer, so it lives in this inner scope: it is
      // gone before the player data is destroyed and before the renderer is freed.
      Engine engine(renderer.get());
      engine.SetFixedStep(1.0f / 60.0f);
      // The game's seed and the bot's are both fixed, so that rounds and runs stay comparable.
      SGameManager::SetNextSeed(7);
      RegisterScenes(engine);
      engine.LoadSceneNow("Game");
      Bot bot(1);
      while (bot.Tick(engine)) {
        // The clock is read after the bot's Tick, so the bot's own work stays out of the per-frame
        // figures, though the benchmark's total time includes it.
        double t0 = CpuSeconds();
        engine.Frame();
        double dt = CpuSeconds() - t0;
        cpu += dt;
        if (engine.lastFrameDrawn()) {
          ++drawn;
          drawnCpu += dt;
        }
        if (dt > 0.016) ++over16;
        if (dt > worst) {
          worst = dt;
          // The index runs on across rounds, because frames is never reset: with 1000 frames a
          // game, 2500 means frame 500 of the third. Of equally slow frames the first is kept.
          worstAt = frames;
        }
        ++frames;
      }
    }
    SPlayerData::DestroyInstance();
  }
  state.counters["frames_per_game"] = benchmark::Counter(static_cast<double>(frames) / state.iterations());
  state.counters["cpu_us_per_frame"] = benchmark::Counter(cpu / frames * 1e6);
  state.counters["drawn_per_game"] = benchmark::Counter(static_cast<double>(drawn) / state.iterations());
  // A run that drew nothing reports 0 instead of dividing by zero.
  state.counters["cpu_us_per_drawn_frame"] = benchmark::Counter(drawn ? drawnCpu / drawn * 1e6 : 0);
  state.counters["worst_frame_ms"] = benchmark::Counter(worst * 1e3);
  state.counters["worst_frame_index"] = benchmark::Counter(static_cast<double>(worstAt));
  // A total over all rounds, unlike the per-game counters above.
  state.counters["frames_over_16ms"] = benchmark::Counter(static_cast<double>(over16));
}

void BM_BotGameNullRenderer(benchmark::State& state) {
  PlayOneGame(state, false);
}
void BM_BotGameSoftware1080x1920(benchmark::State& state) {
  PlayOneGame(state, true);
}
// The size a plain `vornaline --headless` run draws at.
void BM_BotGameSoftware540x960(benchmark::State& state) {
  PlayOneGame(state, true, 540, 960);
}

}  // namespace

BENCHMARK(BM_BotGameNullRenderer)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BotGameSoftware1080x1920)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BotGameSoftware540x960)->Unit(benchmark::kMillisecond)->Iterations(1);

namespace {

// The frame in which the result panel first opens: the game's most expensive frame, with every
// text and panel texture of the card drawn for the first time.
void BM_GameOverFrameSoftware1080x1920(benchmark::State& state) {
  Log::SetConsoleEnabled(false);
  for (auto _ : state) {
    state.PauseTiming();
    SEventManager::Reset();
    SPlayerData::CreateInstance(std::make_shared<MemoryPreferenceStore>());
    auto renderer = SdlRenderer::CreateOffscreen(1080, 1920, nullptr);
    {
      Engine engine(renderer.get());
      engine.SetFixedStep(1.0f / 60.0f);
      RegisterScenes(engine);
      engine.LoadSceneNow("Game");
      // Thirty fixed steps of 1/60 s let half a second of game time pass, untimed, before the game
      // is ended.
      for (int i = 0; i < 30; ++i) engine.Frame();
      SGameManager::Instance()->OnAddScore(123);
      SGameManager::Instance()->OnGameOver();
      state.ResumeTiming();
      engine.Frame();
      // Paused before the scope closes, so that tearing down the engine is not timed.
      state.PauseTiming();
    }
    SPlayerData::DestroyInstance();
    // The timer must be running again when the round ends, since the next one begins by pausing
    // it.
    state.ResumeTiming();
  }
}
BENCHMARK(BM_GameOverFrameSoftware1080x1920)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
