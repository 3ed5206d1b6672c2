#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vorna {

// One face in a font file, as the text rasteriser opens it.
struct FontFile {
  std::string path;
  // The face in a collection (.ttc holds several).
  int index = 0;
  // The file has no bold cut: its regular face is drawn bolder.
  bool embolden = false;
  bool operator==(const FontFile&) const = default;
};

// The faces text is drawn with, in the order glyphs are looked for: a Latin face first, so digits
// and letters always come from one face, then faces for the other scripts a player may type.
// `bold` lines up with `regular` slot for slot.
struct FontChain {
  std::vector<FontFile> regular;
  std::vector<FontFile> bold;
};

// Where a platform's fonts come from: the system's font configuration on a desktop, files bundled
// with the game elsewhere.
class FontSource {
 public:
  virtual ~FontSource() = default;
  // The chain every text widget draws with. Called once per run and whenever the source says its
  // faces changed (a face that arrived later).
  virtual FontChain Chain() = 0;
  // A face for a code point none of the chain has, or nothing when the source has none. A source
  // that fetches faces may answer nothing now and offer the face once it has arrived.
  virtual std::optional<FontFile> FaceWith(char32_t cp, bool bold) = 0;
  // Moves on each time the source's faces change, so text drawn without them is drawn again.
  virtual int generation() const { return 0; }
};

// No fonts at all: text measures nothing and draws nothing (unit tests of the core).
class NullFontSource : public FontSource {
 public:
  FontChain Chain() override { return {}; }
  std::optional<FontFile> FaceWith(char32_t, bool) override { return std::nullopt; }
};

}  // namespace vorna
