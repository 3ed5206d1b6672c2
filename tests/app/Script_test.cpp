/*
 * Checks the script parser on its own, from text to a list of commands or one error, with no
 * engine involved. Good turns a result into a plain list, and small builders make the expected
 * commands for comparison field by field. The tests cover the accepted forms, the exact wording of
 * refusals, and line numbers that must match the file as an editor shows it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Script.h"

using vorna::ParseScript;
using vorna::ScriptCommand;
using vorna::ScriptError;
using Kind = ScriptCommand::Kind;

namespace {

// A refusal adds a failure and gives back an empty list instead of throwing. Callers therefore
// assert the size before they index into it.
std::vector<ScriptCommand> Good(const std::string& text) {
  auto r = ParseScript(text);
  if (auto* e = std::get_if<ScriptError>(&r)) ADD_FAILURE() << "refused: " << e->Message();
  auto* cmds = std::get_if<std::vector<ScriptCommand>>(&r);
  return cmds ? *cmds : std::vector<ScriptCommand>{};
}

// Leaves the other fields at their defaults. The comparison covers those too, so a parser that
// filled in a field the command does not use would be caught.
ScriptCommand Expect(Kind kind) {
  ScriptCommand c;
  c.kind = kind;
  return c;
}
ScriptCommand Frames(long long n) {
  ScriptCommand c = Expect(Kind::Wait);
  c.frames = n;
  return c;
}
ScriptCommand Seconds(double s) {
  ScriptCommand c = Expect(Kind::WaitSeconds);
  c.seconds = s;
  return c;
}
ScriptCommand At(Kind kind, float x, float y) {
  ScriptCommand c = Expect(kind);
  c.world = {x, y};
  return c;
}
ScriptCommand Text(Kind kind, std::string text) {
  ScriptCommand c = Expect(kind);
  c.text = std::move(text);
  return c;
}

}  // namespace

TEST(ScriptParser, GoodLinesGiveTheirCommand) {
  struct Case {
    std::string line;
    ScriptCommand want;
  };
  // The large wait, 9000000000, does not fit in 32 bits, so the frame count must be held in a
  // wider type. Blanks around a path or a number are dropped, but "type" drops exactly one: three
  // spaces after it leave a text of two. Coordinates may use an exponent, as in 4e-1 for 0.4.
  const Case cases[] = {
      {"wait 12", Frames(12)},
      {"wait 0", Frames(0)},
      {"  wait\t3  ", Frames(3)},
      {"wait 9000000000", Frames(9000000000LL)},
      {"wait-seconds 1.5", Seconds(1.5)},
      {"wait-seconds 0", Seconds(0)},
      {"wait-seconds 2", Seconds(2)},
      {"click Canvas/Panel_Start/Button_Start", Text(Kind::Click, "Canvas/Panel_Start/Button_Start")},
      // Names may hold spaces; the blanks around the path are not part of it.
      {"click   Main Camera/Some Button  ", Text(Kind::Click, "Main Camera/Some Button")},
      {"click Canvas/Button #2", Text(Kind::Click, "Canvas/Button #2")},
      // After the one separating space everything is text: more spaces, '#', CJK, emoji.
      {"type hello world", Text(Kind::Type, "hello world")},
      {"type  two spaces ", Text(Kind::Type, " two spaces ")},
      {"type 玩家 #1 😀", Text(Kind::Type, "玩家 #1 😀")},
      {"type\tafter a tab", Text(Kind::Type, "after a tab")},
      {"type   ", Text(Kind::Type, "  ")},
      {"press 0.5 -1.25", At(Kind::Press, 0.5f, -1.25f)},
      {"move -3 4e-1", At(Kind::Move, -3, 0.4f)},
      {"release", Expect(Kind::Release)},
      {"autoplay-until-game-over", Expect(Kind::AutoplayUntilGameOver)},
      {"screenshot out/shot 1.png", Text(Kind::Screenshot, "out/shot 1.png")},
      {"dump-tree", Expect(Kind::DumpTree)},
      {"quit  ", Expect(Kind::Quit)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    auto cmds = Good(c.line);
    // Stops this test before cmds[0] is read from an empty list, which is what Good returns for a
    // refused line.
    ASSERT_EQ(cmds.size(), 1u);
    const ScriptCommand& got = cmds[0];
    EXPECT_EQ(got.kind, c.want.kind);
    // Checked against 1 directly, since the builders do not set a line number.
    EXPECT_EQ(got.line, 1);
    EXPECT_EQ(got.frames, c.want.frames);
    EXPECT_DOUBLE_EQ(got.seconds, c.want.seconds);
    // Compares with a tolerance of a few float steps, because values such as 0.4 have no exact
    // binary form.
    EXPECT_FLOAT_EQ(got.world.x, c.want.world.x);
    EXPECT_FLOAT_EQ(got.world.y, c.want.world.y);
    EXPECT_EQ(got.text, c.want.text);
  }
}

TEST(ScriptParser, BadLinesAreRefusedWithTheirReason) {
  struct Case {
    std::string line;
    std::string reason;
  };
  // Command names are case sensitive, and '#' starts a comment only at the beginning of a line, so
  // "wait 3 # settle" has one word too many. The twenty nines do not fit in 64 bits, and 1e39 is
  // beyond the largest float, about 3.4e38; both are refused rather than cut down. "type " has
  // just the separating space and so no text. The literal "a\xff" is split from "b" because b is a
  // hex digit and would become part of the escape.
  const Case cases[] = {
      {"jump 3", "unknown command \"jump\""},
      {"Wait 3", "unknown command \"Wait\""},
      {"wait", "wait: missing argument (wait N)"},
      {"wait ten", "wait: bad number \"ten\" (want a whole number of frames, 0 or more)"},
      {"wait -1", "wait: bad number \"-1\" (want a whole number of frames, 0 or more)"},
      {"wait 1.5", "wait: bad number \"1.5\" (want a whole number of frames, 0 or more)"},
      {"wait +4", "wait: bad number \"+4\" (want a whole number of frames, 0 or more)"},
      {"wait 99999999999999999999",
       "wait: bad number \"99999999999999999999\" (want a whole number of frames, 0 or more)"},
      {"wait 3 4", "wait: unexpected \"4\" (wait N)"},
      {"wait 3 # settle", "wait: unexpected \"#\" (wait N)"},
      {"wait-seconds", "wait-seconds: missing argument (wait-seconds S)"},
      {"wait-seconds -0.5", "wait-seconds: bad number \"-0.5\" (want seconds, 0 or more)"},
      {"wait-seconds inf", "wait-seconds: bad number \"inf\" (want seconds, 0 or more)"},
      {"wait-seconds nan", "wait-seconds: bad number \"nan\" (want seconds, 0 or more)"},
      {"wait-seconds 1s", "wait-seconds: bad number \"1s\" (want seconds, 0 or more)"},
      {"click", "click: missing argument (click PATH)"},
      {"click   ", "click: missing argument (click PATH)"},
      {"type", "type: missing argument (type TEXT)"},
      {"type ", "type: missing argument (type TEXT)"},
      {"type a\xff"
       "b",
       "type: the text is not valid UTF-8"},
      {"type a\x01z", "type: the text holds a control character (U+0001)"},
      {"click Canvas/A\rB", "click: the path holds a control character (U+000D)"},
      {"screenshot shot\x1b.png", "screenshot: the file name holds a control character (U+001B)"},
      {"press 1", "press: missing argument (press X Y)"},
      {"press x 1", "press: bad number \"x\" (want a world x coordinate)"},
      {"press 1 y", "press: bad number \"y\" (want a world y coordinate)"},
      {"press 1 1e39", "press: bad number \"1e39\" (want a world y coordinate)"},
      {"move 1 2 3", "move: unexpected \"3\" (move X Y)"},
      {"release now", "release: unexpected \"now\" (release)"},
      {"autoplay-until-game-over 3", "autoplay-until-game-over: unexpected \"3\" (autoplay-until-game-over)"},
      {"screenshot", "screenshot: missing argument (screenshot PNG)"},
      {"dump-tree all", "dump-tree: unexpected \"all\" (dump-tree)"},
      {"quit 0", "quit: unexpected \"0\" (quit)"},
      // What the file held is shown, but never raw control bytes or broken UTF-8.
      {"jump\x1b[2J", "unknown command \"jump\\x1B[2J\""},
      {"wa\xffit 1", "unknown command \"wa\xEF\xBF\xBDit\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    auto r = ParseScript("# a comment\n\n" + c.line + "\nwait 1\n");
    ASSERT_TRUE(std::holds_alternative<ScriptError>(r));
    const ScriptError& e = std::get<ScriptError>(r);
    EXPECT_EQ(e.line, 3);
    EXPECT_EQ(e.reason, c.reason);
    // Message is the reason with "script:", the line number and a colon in front, the same form
    // the driver tests expect in their error output.
    EXPECT_EQ(e.Message(), "script:3: " + c.reason);
  }
}

TEST(ScriptParser, LinesAreNumberedInTheFileAsWritten) {
  // Comments, blank lines, Windows line ends and a byte order mark all count as the editor shows them.
  const std::string text =
      "\xEF\xBB\xBFwait 1\r\n"
      "   # indented comment\r\n"
      "\r\n"
      "\t\r\n"
      "click A/B\r\n"
      "type x\r\n"
      "#wait 5\n"
      "dump-tree";
  auto cmds = Good(text);
  ASSERT_EQ(cmds.size(), 4u);
  EXPECT_EQ(cmds[0].kind, Kind::Wait);
  EXPECT_EQ(cmds[0].line, 1);
  EXPECT_EQ(cmds[1].line, 5);
  EXPECT_EQ(cmds[1].text, "A/B");
  EXPECT_EQ(cmds[2].line, 6);
  EXPECT_EQ(cmds[2].text, "x");  // the \r of the line end is not typed
  EXPECT_EQ(cmds[3].kind, Kind::DumpTree);
  EXPECT_EQ(cmds[3].line, 8);

  // The first bad line is the one reported, wherever it is.
  auto r = ParseScript("wait 1\nwait 2\n\n# x\nwiat 3\nbogus\n");
  ASSERT_TRUE(std::holds_alternative<ScriptError>(r));
  EXPECT_EQ(std::get<ScriptError>(r).Message(), "script:5: unknown command \"wiat\"");

  // A script without commands is valid and gives an empty list. Good also returns an empty list
  // for a refusal, but it records a failure then, so the two cannot be confused.
  EXPECT_TRUE(Good("").empty());
  EXPECT_TRUE(Good("\n\n# only comments\n").empty());
}
