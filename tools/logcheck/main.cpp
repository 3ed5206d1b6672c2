// Holds a game's log to the rules, whatever platform wrote it (the desktop's headless runs, the
// browser's console): every drop the game accepted or refused is replayed on a board of our own,
// each bot game's final score must be the replay's, and a game may end only when none of its
// waiting shapes fits anywhere.
//   vorna_logcheck LOG      (exit 0: the log agrees with the rules; 1: it does not; 2: usage)
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "DropReplay.h"

using vorna::tools::DropReplay;
using vorna::tools::KindByName;

namespace {

struct Check {
  DropReplay replay;
  std::vector<Shape_Type> waiting;
  int games = 0, drops = 0, failures = 0;
  long line = 0;

  void Fail(const std::string& what) {
    if (failures < 20) std::fprintf(stderr, "logcheck: line %ld: %s\n", line, what.c_str());
    ++failures;
  }

  void Read(const std::string& text) {
    static const std::regex restart(R"(SGameManager -> OnRestartGame$)");
    static const std::regex dealt(R"(SShapeControlls -> CutIn\w+ shapeType:(\w+) )");
    static const std::regex verdict(
        R"(canSetShape2LogicPos:(True|False) LogicPos\((\d+), (\d+)\) shapeType:(\w+))");
    static const std::regex ended(R"(^autoplay: game (\d+) ended with score (\d+)$)");
    std::smatch m;
    if (std::regex_search(text, restart)) {
      replay.NewGame();
      waiting.clear();
    } else if (std::regex_search(text, m, dealt)) {
      waiting.push_back(KindByName(m[1]));
    } else if (std::regex_search(text, m, verdict)) {
      // The game's own verdict on the drop it was asked for, against the replay's.
      const Shape_Type kind = KindByName(m[4]);
      const bool gameSays = m[1] == "True";
      const bool fits = replay.map().CanSetShape2LogicPos(std::stoi(m[2]), std::stoi(m[3]), kind);
      if (gameSays != fits)
        Fail("the game says the drop " + std::string(gameSays ? "fits" : "does not fit") +
             ", the rules say otherwise");
      if (fits) {
        replay.Drop(std::stoi(m[2]), std::stoi(m[3]), kind);
        ++drops;
        auto it = std::find(waiting.begin(), waiting.end(), kind);
        if (it == waiting.end())
          Fail("a shape that was not waiting was dropped");
        else
          waiting.erase(it);
      }
    } else if (std::regex_search(text, m, ended)) {
      ++games;
      if (std::stoi(m[2]) != replay.score())
        Fail("game " + std::string(m[1]) + " ended with score " + std::string(m[2]) + ", the replay says " +
             std::to_string(replay.score()));
      for (Shape_Type kind : waiting)
        if (replay.Fits(kind)) Fail("game " + std::string(m[1]) + " ended although a waiting shape fits");
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vorna_logcheck LOG\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "logcheck: cannot read %s\n", argv[1]);
    return 2;
  }
  Check check;
  for (std::string text; std::getline(in, text);) {
    ++check.line;
    check.Read(text);
  }
  if (check.games == 0) check.Fail("no bot game ended in the log");
  std::printf("logcheck: %d games, %d drops, %d disagreements with the rules\n", check.games, check.drops,
              check.failures);
  return check.failures == 0 ? 0 : 1;
}
