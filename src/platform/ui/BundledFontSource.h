#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/FontSource.h"

namespace vorna {

// Fonts that ship with the game, for platforms without a system font configuration (the browser).
// A folder holds "fonts.json" and the faces it names:
//
//   {"faces": [{"name": "latin", "regular": "latin-regular.ttf", "bold": "latin-bold.ttf",
//               "always": true, "ranges": [[32, 126], [160, 591]]}, ...]}
//
// Faces are listed in the order glyphs are looked for. An "always" face must be in the folder;
// the others may arrive later (a large CJK face is fetched only once a text needs it): asked for
// a code point in a face's ranges whose file is not there yet, the source requests the file once
// and answers nothing, and when the file has arrived the chain grows and the generation moves on,
// so the text is drawn again with it. "bold": null draws the regular face emboldened.
class BundledFontSource : public FontSource {
 public:
  struct Face {
    std::string name;
    std::string regular;
    std::optional<std::string> bold;
    bool always = false;
    std::vector<std::pair<char32_t, char32_t>> ranges;
    bool Covers(char32_t cp) const;
  };

  explicit BundledFontSource(std::filesystem::path folder);

  // False when fonts.json is missing or unreadable, with the reason in error().
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  const std::vector<Face>& faces() const { return faces_; }

  FontChain Chain() override;
  std::optional<FontFile> FaceWith(char32_t cp, bool bold) override;
  int generation() const override { return generation_; }

  // The file of the face named `name` is now in the folder (or could not be had, `ok` false).
  void Arrived(const std::string& name, bool ok = true);

 protected:
  // Brings a face's files into the folder; called once per face, the first time a text needs it.
  // Without an override the face simply stays missing.
  virtual void Request(const Face& face) { (void)face; }

 private:
  bool Present(const Face& face) const;
  FontFile File(const Face& face, bool bold) const;

  std::filesystem::path folder_;
  std::string error_;
  std::vector<Face> faces_;
  std::set<std::string> requested_;
  std::set<std::string> arrived_;
  int generation_ = 0;
};

}  // namespace vorna
