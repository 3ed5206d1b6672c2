// Arbitrary bytes as a driving script. The parser must never crash; a refusal must name a line of the
// input in a one-line message that is printable UTF-8; an accepted script must hold only commands the
// driver can run (numbers in range, texts that are typable and paths that are not empty), in the
// order and on the lines they were written; and writing the accepted commands out again in the
// plain form must parse back to exactly the same commands.
#include <fmt/format.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "FuzzCheck.h"
#include "app/Script.h"
#include "common/Utf8.h"

namespace {

using vorna::ScriptCommand;
using Kind = ScriptCommand::Kind;

int LineCount(std::string_view text) {
  int lines = 1;
  for (char c : text) lines += c == '\n';
  return lines;
}

bool Printable(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    char32_t cp = 0;
    if (!vorna::utf8::Next(text, pos, cp)) return false;
    if (cp < 0x20 || cp == 0x7F) return false;
  }
  return true;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// One command in the plain form the parser reads. Numbers are written so they read back exactly:
// the shortest form of the double (a world coordinate is a float widened without loss).
std::string Write(const ScriptCommand& c) {
  switch (c.kind) {
    case Kind::Wait:
      return fmt::format("wait {0}", c.frames);
    case Kind::WaitSeconds:
      return fmt::format("wait-seconds {0}", c.seconds);
    case Kind::Click:
      return "click " + c.text;
    case Kind::Type:
      return "type " + c.text;
    case Kind::Press:
    case Kind::Move:
      return fmt::format("{0} {1} {2}", c.kind == Kind::Press ? "press" : "move",
                         static_cast<double>(c.world.x), static_cast<double>(c.world.y));
    case Kind::Release:
      return "release";
    case Kind::AutoplayUntilGameOver:
      return "autoplay-until-game-over";
    case Kind::Screenshot:
      return "screenshot " + c.text;
    case Kind::DumpTree:
      return "dump-tree";
    case Kind::Quit:
      return "quit";
  }
  return "";
}

void CheckCommand(const ScriptCommand& c) {
  switch (c.kind) {
    case Kind::Wait:
      FUZZ_CHECK(c.frames >= 0);
      break;
    case Kind::WaitSeconds:
      FUZZ_CHECK(std::isfinite(c.seconds) && c.seconds >= 0);
      break;
    case Kind::Press:
    case Kind::Move:
      FUZZ_CHECK(std::isfinite(c.world.x) && std::isfinite(c.world.y));
      break;
    case Kind::Type:
      FUZZ_CHECK(!c.text.empty());
      FUZZ_CHECK(Printable(c.text));
      break;
    case Kind::Click:
    case Kind::Screenshot:
      FUZZ_CHECK(!c.text.empty());
      FUZZ_CHECK(!IsBlank(c.text.front()) && !IsBlank(c.text.back()));
      for (unsigned char b : c.text) FUZZ_CHECK(b >= 0x20 && b != 0x7F);
      break;
    default:
      break;
  }
}

bool Same(const ScriptCommand& a, const ScriptCommand& b) {
  return a.kind == b.kind && a.frames == b.frames && a.seconds == b.seconds && a.world.x == b.world.x &&
         a.world.y == b.world.y && a.text == b.text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const int lines = LineCount(text);
  auto parsed = vorna::ParseScript(text);

  if (const auto* err = std::get_if<vorna::ScriptError>(&parsed)) {
    FUZZ_CHECK(err->line >= 1 && err->line <= lines);
    const std::string message = err->Message();
    FUZZ_CHECK(message.rfind(fmt::format("script:{0}: ", err->line), 0) == 0);
    if (!Printable(message)) {
      vorna::fuzz::PrintBytes("message", message);
      FUZZ_CHECK(Printable(message));
    }
    return 0;
  }

  const auto& commands = std::get<std::vector<ScriptCommand>>(parsed);
  int previous = 0;
  std::string written;
  for (const ScriptCommand& c : commands) {
    FUZZ_CHECK(c.line > previous && c.line <= lines);
    previous = c.line;
    CheckCommand(c);
    written += Write(c) + "\n";
  }

  auto again = vorna::ParseScript(written);
  if (!std::holds_alternative<std::vector<ScriptCommand>>(again)) {
    vorna::fuzz::PrintBytes("rewritten", written);
    FUZZ_CHECK(std::holds_alternative<std::vector<ScriptCommand>>(again));
  }
  const auto& reread = std::get<std::vector<ScriptCommand>>(again);
  FUZZ_CHECK(reread.size() == commands.size());
  for (std::size_t i = 0; i < commands.size(); ++i) {
    if (!Same(commands[i], reread[i])) {
      vorna::fuzz::PrintBytes("rewritten", Write(commands[i]));
      FUZZ_CHECK(Same(commands[i], reread[i]));
    }
    FUZZ_CHECK(reread[i].line == static_cast<int>(i) + 1);
  }
  return 0;
}
