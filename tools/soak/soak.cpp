// Plays many games with the bot on the null renderer and checks, after every turn, that the game
// tells the truth: the cells on screen agree with the block map, the map and the score agree with
// an independent replay of every drop, and the game ended only when no waiting shape fitted.
// `--jobs N` spreads the games over N processes, for the long release soak:
//   vorna_soak --games 10000 --jobs 4
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "DropReplay.h"
#include "app/Bot.h"
#include "board/SBlockMap.h"
#include "board/SLogicManager.h"
#include "board/SShapeCatalogue.h"
#include "flow/SEventManager.h"
#include "flow/SGameManager.h"
#include "flow/SPlayerData.h"
#include "flow/ScenePaths.h"
#include "pieces/SBlockController.h"
#include "pieces/SShapeController.h"
#include "platform/backends/desktop/DesktopServices.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Sprite.h"
#include "platform/prefs/MemoryPreferenceStore.h"
#include "scenes/Scenes.h"

using namespace vorna;
using EVENT = SEventManager::EVENT;

namespace {

// Listens to the game through its events and keeps a second account of it. Drops reach the replay
// only as captured log lines, and the score chain only through SCORE_CHANGE, so the comparisons
// never feed the game's own map back into the shadow. The handlers hold a pointer to this object,
// so it has to stay at one address until the destructor unregisters them.
class Checker {
 public:
  explicit Checker(Engine& engine) : engine_(engine) {
    SEventManager::RegisterEvent(EVENT::LOGIC_FINISH_ONCE, {this, &Checker::OnTurnEnd});
    SEventManager::RegisterEvent(EVENT::UI_ACTIVE_RESULT, {this, &Checker::OnTurnEnd});
    SEventManager::RegisterEvent(EVENT::SCORE_CHANGE, {this, &Checker::OnScore});
  }
  ~Checker() {
    SEventManager::UnregisterEvent(EVENT::LOGIC_FINISH_ONCE, {this, &Checker::OnTurnEnd});
    SEventManager::UnregisterEvent(EVENT::UI_ACTIVE_RESULT, {this, &Checker::OnTurnEnd});
    SEventManager::UnregisterEvent(EVENT::SCORE_CHANGE, {this, &Checker::OnScore});
  }

  int failures = 0;
  long long turns = 0;

  // A new game: the shadow starts empty.
  void NewGame(SGameManager* game) {
    replay_.NewGame();
    lastScore_ = 0;
    game_ = game;
    // Lines captured before the new game belong to the previous board; left in place they would be
    // replayed onto the empty one.
    log_.Clear();
  }

 private:
  void Fail(const std::string& what) {
    // Only the first 20 messages are printed, since one bad board can fail on all 64 cells in a
    // turn, but every failure is counted.
    if (failures < 20) std::fprintf(stderr, "soak: turn %lld: %s\n", turns, what.c_str());
    ++failures;
  }

  void OnScore(EVENT, const EventArgs& args) {
    int before = std::get<std::int32_t>(args.at(0)), after = std::get<std::int32_t>(args.at(1));
    // Each change must start where the last one ended: after 0 to 10, a change from 12 fails. The
    // new value is taken over even then, so one break in the chain is reported once.
    if (before != lastScore_) Fail("SCORE_CHANGE starts from " + std::to_string(before));
    lastScore_ = after;
  }

  void ReplayDrops() {
    for (const std::string& line : log_.Texts()) replay_.DropFromLine(line);
    // Cleared after replaying, so that no drop is applied twice on the next turn.
    log_.Clear();
  }

  void OnTurnEnd(EVENT ev, const EventArgs&) {
    ++turns;
    // The replay has to catch up with this turn's drops before anything is compared with it.
    ReplayDrops();
    SceneObject* logic = engine_.FindActive(paths::world::kLogicInstance);
    auto* board = logic ? logic->GetComponent<SLogicManager>() : nullptr;
    // game_ stays null until the first NewGame, so a turn ending earlier counts as a failure.
    if (!board || !game_) return Fail("no board");
    if (game_->currentScore() != replay_.score())
      Fail("score " + std::to_string(game_->currentScore()) + ", replay says " +
           std::to_string(replay_.score()));
    for (int r = 1; r <= 8; ++r)
      for (int c = 1; c <= 8; ++c) {
        bool filled = board->blockMap().Get(r, c);
        if (filled != replay_.map().Get(r, c))
          Fail("map cell " + std::to_string(r) + "," + std::to_string(c) + " differs from the replay");
        SceneObject* cell = board->blockHolders()->FindChild(paths::world::Cell(r, c));
        auto* block = cell ? cell->GetComponent<SBlockController>() : nullptr;
        if (!block) {
          Fail("cell object missing");
          continue;
        }
        Color shown = block->blockSprite()->color(), empty = block->baseColor();
        bool painted = shown.r != empty.r || shown.g != empty.g || shown.b != empty.b;
        // Map, colour and glow must all agree: a filled cell differs from its base colour in red,
        // green or blue and glows, an empty one does neither. Alpha is not compared.
        if (painted != filled || block->isShowGlow != filled)
          Fail("cell " + std::to_string(r) + "," + std::to_string(c) + " on screen does not match the map");
      }
    // Fit is judged on the replay's board. With no shape waiting this stays false, so a turn that
    // lets the game go on must already have new shapes in the holders.
    bool anyFits = false;
    for (SceneObject* s : board->shapeHolders()->Children())
      if (auto* shape = s->GetComponent<SShapeController>()) anyFits |= replay_.Fits(shape->currentShapeType);
    if (ev == EVENT::UI_ACTIVE_RESULT && anyFits) Fail("game over although a waiting shape fits");
    if (ev == EVENT::LOGIC_FINISH_ONCE && !anyFits) Fail("the game goes on although no waiting shape fits");
  }

  Engine& engine_;
  LogCapture log_;
  tools::DropReplay replay_;
  int lastScore_ = 0;
  SGameManager* game_ = nullptr;
};

long Arg(int argc, char** argv, const char* name, long def) {
  // Stops one short of the end so that argv[i + 1] exists; a name given last, without a value,
  // yields the default.
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == name) return std::strtol(argv[i + 1], nullptr, 10);
  return def;
}

}  // namespace

namespace {

// Crosses the pipe as raw bytes, so it must hold plain values only, no pointers or strings.
struct Totals {
  long long games = 0, turns = 0, frames = 0, failures = 0;
};

// Plays `games` checked games, game i seeded with seed + i - 1.
Totals Soak(int games, std::uint32_t seed) {
  Log::SetConsoleEnabled(false);
  SPlayerData::CreateInstance(std::make_shared<MemoryPreferenceStore>());
  Totals t;
  t.games = games;
  {
    // The inner block destroys the checker, then the engine, then the renderer, all before the
    // player data is destroyed below.
    NullRenderer renderer(540, 960);
    Engine engine(&renderer);
    engine.SetFixedStep(1.0f / 60.0f);
    SGameManager::SetNextSeed(seed);
    RegisterScenes(engine);
    Checker checker(engine);
    engine.LoadSceneNow("Game");
    Bot bot(games);
    SGameManager* current = nullptr;
    while (bot.Tick(engine)) {
      if (SGameManager::Instance() != current) {
        current = SGameManager::Instance();
        // A changed instance marks a new game; the shadow is reset before the frame runs, so that
        // frame's drops land on an empty board.
        checker.NewGame(current);
      }
      engine.Frame();
      ++t.frames;
    }
    t.failures = checker.failures;
    t.turns = checker.turns;
  }
  SPlayerData::DestroyInstance();
  return t;
}

// With --jobs N the games are split into N runs of consecutive seeds, each in its own process
// (the game keeps process-wide state); the totals come back over a pipe.
Totals SoakInProcesses(int games, std::uint32_t seed, int jobs) {
  std::vector<std::pair<pid_t, int>> children;
  Totals all;
  int first = 0;
  for (int j = 0; j < jobs; ++j) {
    // The remainder goes to the first jobs: 10 games over 4 jobs give 3, 3, 2 and 2, starting at
    // seed, seed + 3, seed + 6 and seed + 8.
    const int count = games / jobs + (j < games % jobs ? 1 : 0);
    int fds[2];
    if (count == 0 || pipe(fds) != 0) continue;
    // Text still buffered here would be copied into the child and could be printed twice.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      Totals t = Soak(count, seed + static_cast<std::uint32_t>(first));
      const bool sent = write(fds[1], &t, sizeof t) == static_cast<ssize_t>(sizeof t);
      // Leaves without running the exit handlers and static destructors inherited from the parent.
      _exit(sent ? 0 : 3);
    }
    // While the parent held the write end, reading from a crashed child would block instead of
    // reporting end of file. Closing it before the next fork also keeps it out of later children.
    close(fds[1]);
    if (pid < 0) {
      close(fds[0]);
      std::fprintf(stderr, "soak: cannot start a process\n");
      ++all.failures;
      continue;
    }
    children.emplace_back(pid, fds[0]);
    first += count;
  }
  for (auto [pid, fd] : children) {
    Totals t;
    // Waits until this child writes or dies. Later children need not wait their turn, as their few
    // bytes fit in the pipe's buffer.
    const bool got = read(fd, &t, sizeof t) == static_cast<ssize_t>(sizeof t);
    close(fd);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "soak: a process ended without its totals\n");
      ++all.failures;  // a crash is a failure, never a pass
      continue;
    }
    all.games += t.games;
    all.turns += t.turns;
    all.frames += t.frames;
    all.failures += t.failures;
  }
  return all;
}

}  // namespace

int main(int argc, char** argv) {
  vorna::DesktopServices::InstallForProcess();
  const int games = static_cast<int>(Arg(argc, argv, "--games", 100));
  const auto seed = static_cast<std::uint32_t>(Arg(argc, argv, "--seed", 1));
  const int jobs = static_cast<int>(Arg(argc, argv, "--jobs", 1));
  const Totals t = jobs > 1 ? SoakInProcesses(games, seed, jobs) : Soak(games, seed);
  std::printf("soak: %lld games, %lld turns, %lld frames, %lld failures\n", t.games, t.turns, t.frames,
              t.failures);
  // The count is compared too, so games skipped because a pipe could not be made still fail the
  // run.
  return t.failures == 0 && t.games == games ? 0 : 1;
}
