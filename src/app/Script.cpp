/*
 * Turns the text of a driving script into a list of commands, or into the first error found
 * together with its line number. ParseScript cuts the text into lines, looks up the first word of
 * each line in kSyntax and hands the remainder to a LineParser made for that line alone. The
 * parser gives back either a filled command or a bare reason, and ParseScript attaches the line
 * number to the reason. Nothing is run here: only the form of a line is checked, so whether a path
 * names a real button shows up when the command is carried out.
 */
#include "app/Script.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <optional>

#include "common/Utf8.h"
#include "platform/engine/Compat.h"

namespace vorna {

namespace {

using Kind = ScriptCommand::Kind;

// A carriage return is not a blank, so one in the middle of a line counts as part of a word.
bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

// Bytes from 0x80 up pass through unchanged, which keeps multi-byte characters whole. A tab comes
// out as the four characters \x09.
std::string ShownInMessage(std::string_view word) {
  std::string clean = utf8::Sanitize(word);
  std::string out;
  for (unsigned char c : clean) {
    if (c < 0x20 || c == 0x7F)
      out += fmt::format("\\x{0:02X}", static_cast<unsigned>(c));
    else
      out.push_back(static_cast<char>(c));
  }
  return out;
}

namespace {

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The words are views into s and live no longer than its text. A run of blanks separates like a
// single one: " 3  4 " gives "3" and "4".
std::vector<std::string_view> SplitBlanks(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && IsBlank(s[i])) ++i;
    std::size_t start = i;
    while (i < s.size() && !IsBlank(s[i])) ++i;
    // Blanks at the end of s leave start equal to i; without this test they would add an empty
    // word and upset the argument count.
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

// How each command is written, for messages.
struct Syntax {
  std::string_view name;
  Kind kind;
  std::string_view usage;
};

// Names are compared whole, so "wait" cannot catch a "wait-seconds" line and the order of rows is
// free. A new command needs a row here and a case in LineParser::Parse.
constexpr Syntax kSyntax[] = {
    {"wait", Kind::Wait, "wait N"},
    {"wait-seconds", Kind::WaitSeconds, "wait-seconds S"},
    {"click", Kind::Click, "click PATH"},
    {"type", Kind::Type, "type TEXT"},
    {"press", Kind::Press, "press X Y"},
    {"move", Kind::Move, "move X Y"},
    {"release", Kind::Release, "release"},
    {"autoplay-until-game-over", Kind::AutoplayUntilGameOver, "autoplay-until-game-over"},
    {"screenshot", Kind::Screenshot, "screenshot PNG"},
    {"dump-tree", Kind::DumpTree, "dump-tree"},
    {"quit", Kind::Quit, "quit"},
};

// Parses one non-comment line; `rest` is what follows the command word (separator included).
class LineParser {
 public:
  LineParser(const Syntax& syntax, std::string_view rest, int line) : syntax_(syntax), rest_(rest) {
    cmd_.kind = syntax.kind;
    cmd_.line = line;
  }

  std::variant<ScriptCommand, std::string> Parse() {
    switch (syntax_.kind) {
      case Kind::Wait:
        return WithArgs(1, [&](const auto& args) -> std::optional<std::string> {
          long long n = 0;
          auto [end, ec] = std::from_chars(args[0].data(), args[0].data() + args[0].size(), n);
          // Parsing stops at the first character that does not fit, so "1.5" yields 1 with end at
          // the dot and is refused. A number too large for long long is reported through ec.
          if (ec != std::errc() || end != args[0].data() + args[0].size() || n < 0)
            return BadNumber(args[0], "a whole number of frames, 0 or more");
          cmd_.frames = n;
          return std::nullopt;
        });
      case Kind::WaitSeconds:
        return WithArgs(1, [&](const auto& args) -> std::optional<std::string> {
          auto s = Real(args[0]);
          if (!s || *s < 0) return BadNumber(args[0], "seconds, 0 or more");
          cmd_.seconds = *s;
          return std::nullopt;
        });
      case Kind::Press:
      case Kind::Move:
        return WithArgs(2, [&](const auto& args) -> std::optional<std::string> {
          auto x = Real(args[0]);
          if (!x) return BadNumber(args[0], "a world x coordinate");
          auto y = Real(args[1]);
          if (!y) return BadNumber(args[1], "a world y coordinate");
          cmd_.world = {static_cast<float>(*x), static_cast<float>(*y)};
          return std::nullopt;
        });
      case Kind::Click:
      case Kind::Screenshot: {
        // The argument is not split into words, so blanks inside it survive.
        std::string_view arg = TrimBlanks(rest_);
        if (arg.empty()) return Missing();
        // No object name or file name of ours holds one; it is a broken line, not a path.
        for (unsigned char c : arg)
          if (c < 0x20 || c == 0x7F)
            return fmt::format("{0}: the {1} holds a control character (U+{2:04X})", syntax_.name,
                               syntax_.kind == Kind::Click ? "path" : "file name", static_cast<unsigned>(c));
        cmd_.text = std::string(arg);
        return cmd_;
      }
      case Kind::Type: {
        // Exactly one blank separates the word from the text: every later blank is typed.
        if (rest_.size() < 2 || !IsBlank(rest_.front())) return Missing();
        // With two blanks after the word, rest_ is "  hi" and the text becomes " hi". Blanks at
        // the end of the line are kept as well.
        std::string_view text = rest_.substr(1);
        // A tab may be the separator, but inside the text it is refused as a control character.
        if (auto bad = CheckTypable(text)) return *bad;
        cmd_.text = std::string(text);
        return cmd_;
      }
      case Kind::Release:
      case Kind::AutoplayUntilGameOver:
      case Kind::DumpTree:
      case Kind::Quit:
        return WithArgs(0, [](const auto&) -> std::optional<std::string> { return std::nullopt; });
    }
    return std::string("unreachable");
  }

 private:
  // The count is checked before fn runs, so fn may index its arguments without a test. It fills
  // cmd_ and returns nothing, or returns the reason. For "press 3 4 5" the count is 2 and the
  // message names args[2], "5".
  template <typename Fn>
  std::variant<ScriptCommand, std::string> WithArgs(std::size_t count, Fn fn) {
    auto args = SplitBlanks(rest_);
    if (args.size() < count) return Missing();
    if (args.size() > count)
      return fmt::format("{0}: unexpected \"{1}\" ({2})", syntax_.name, ShownInMessage(args[count]),
                         syntax_.usage);
    if (auto bad = fn(args)) return *bad;
    return cmd_;
  }

  std::string Missing() const {
    return fmt::format("{0}: missing argument ({1})", syntax_.name, syntax_.usage);
  }

  std::string BadNumber(std::string_view token, std::string_view wanted) const {
    return fmt::format("{0}: bad number \"{1}\" (want {2})", syntax_.name, ShownInMessage(token), wanted);
  }

  // A finite decimal number written out in full (no "inf", no "nan", nothing after it).
  static std::optional<double> Real(std::string_view token) {
    double v = 0;
    auto [end, ec] = FromChars(token.data(), token.data() + token.size(), v);
    if (ec != std::errc() || end != token.data() + token.size() || !std::isfinite(v)) return std::nullopt;
    // A world coordinate is a float; a value past its range would arrive as infinity.
    if (std::abs(v) > 3.0e38) return std::nullopt;
    return v;
  }

  // Text input never carries control characters (Enter and Backspace are keys) or broken UTF-8.
  std::optional<std::string> CheckTypable(std::string_view text) const {
    std::size_t pos = 0;
    while (pos < text.size()) {
      char32_t cp = 0;
      // The loop ends because Next moves pos past each character it decodes.
      if (!utf8::Next(text, pos, cp)) return fmt::format("{0}: the text is not valid UTF-8", syntax_.name);
      if (cp < 0x20 || cp == 0x7F)
        return fmt::format("{0}: the text holds a control character (U+{1:04X})", syntax_.name,
                           static_cast<unsigned>(cp));
    }
    return std::nullopt;
  }

  // A reference and a view: the table row and the script text must both outlive the parser.
  const Syntax& syntax_;
  std::string_view rest_;
  ScriptCommand cmd_;
};

}  // namespace

std::string ScriptError::Message() const {
  if (line <= 0) return fmt::format("script: {0}", reason);
  return fmt::format("script:{0}: {1}", line, reason);
}

// Commands read before a bad line are dropped with it. An empty text gives an empty list, not an
// error.
std::variant<std::vector<ScriptCommand>, ScriptError> ParseScript(std::string_view text) {
  // A byte order mark some editors put in front is not part of the first command.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<ScriptCommand> commands;
  int lineNo = 0;
  std::size_t pos = 0;
  // Position size() is still a valid start: "quit\n" has a second, empty line there, which is
  // skipped. The last line sets pos to size() + 1, and that ends the loop.
  while (pos <= text.size()) {
    std::size_t nl = text.find('\n', pos);
    std::string_view line =
        text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
    // Counted before blank and comment lines are skipped, so the number matches what an editor
    // shows.
    ++lineNo;
    // With Windows line ends the return would otherwise stick to the last word, and "quit" would
    // be an unknown command.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    std::size_t start = 0;
    while (start < line.size() && IsBlank(line[start])) ++start;
    if (start == line.size() || line[start] == '#') continue;
    std::size_t wordEnd = start;
    while (wordEnd < line.size() && !IsBlank(line[wordEnd])) ++wordEnd;
    std::string_view word = line.substr(start, wordEnd - start);

    const Syntax* syntax = nullptr;
    for (const Syntax& s : kSyntax)
      if (s.name == word) syntax = &s;
    if (!syntax) {
      return ScriptError{lineNo, fmt::format("unknown command \"{0}\"", ShownInMessage(word))};
    }
    // The remainder starts at the separator, not after it, because the type command has to see
    // that blank.
    auto parsed = LineParser(*syntax, line.substr(wordEnd), lineNo).Parse();
    if (auto* reason = std::get_if<std::string>(&parsed)) return ScriptError{lineNo, std::move(*reason)};
    commands.push_back(std::move(std::get<ScriptCommand>(parsed)));
  }
  return commands;
}

}  // namespace vorna
