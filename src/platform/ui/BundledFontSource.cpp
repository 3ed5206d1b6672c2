/*
 * Reads a font manifest once, at construction, and then serves the faces whose files are on hand.
 * Chain lists the present faces in manifest order; FaceWith handles a code point the chain lacks
 * by requesting the first missing face that covers it. Arrived records the outcome of a fetch. The
 * generation counter links these steps: when it moves, a chain taken earlier is out of date and
 * must be asked for again.
 */
#include "platform/ui/BundledFontSource.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "platform/engine/Log.h"

namespace vorna {

namespace {

// A manifest names a file, never a path: a face cannot reach outside the folder.
bool PlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos;
}

std::optional<BundledFontSource::Face> ReadFace(const nlohmann::json& j, std::string& why) {
  BundledFontSource::Face face;
  if (!j.is_object() || !j.contains("name") || !j["name"].is_string() || !j.contains("regular") ||
      !j["regular"].is_string()) {
    why = "a face needs a \"name\" and a \"regular\" file";
    return std::nullopt;
  }
  face.name = j["name"].get<std::string>();
  face.regular = j["regular"].get<std::string>();
  if (j.contains("bold") && j["bold"].is_string()) face.bold = j["bold"].get<std::string>();
  face.always = j.value("always", false);
  if (!PlainFileName(face.regular) || (face.bold && !PlainFileName(*face.bold))) {
    why = "face \"" + face.name + "\" names a file outside the folder";
    return std::nullopt;
  }
  if (j.contains("ranges") && j["ranges"].is_array()) {
    for (const auto& r : j["ranges"]) {
      // Negative numbers parse as signed and fractions as floating point, so both fail the
      // unsigned test.
      if (!r.is_array() || r.size() != 2 || !r[0].is_number_unsigned() || !r[1].is_number_unsigned()) {
        why = "face \"" + face.name + "\" has a range that is not [first, last]";
        return std::nullopt;
      }
      const auto first = r[0].get<std::uint32_t>(), last = r[1].get<std::uint32_t>();
      if (first > last || last > 0x10FFFF) {
        why = "face \"" + face.name + "\" has an empty or impossible range";
        return std::nullopt;
      }
      face.ranges.emplace_back(static_cast<char32_t>(first), static_cast<char32_t>(last));
    }
  }
  return face;
}

}  // namespace

bool BundledFontSource::Face::Covers(char32_t cp) const {
  // Both ends count: [32, 126] covers 32 and 126 alike. A face without ranges covers nothing, so
  // FaceWith never requests it.
  for (const auto& [first, last] : ranges)
    if (cp >= first && cp <= last) return true;
  return false;
}

BundledFontSource::BundledFontSource(std::filesystem::path folder) : folder_(std::move(folder)) {
  std::ifstream in(folder_ / "fonts.json", std::ios::binary);
  if (!in) {
    error_ = "no fonts.json in " + folder_.string();
    Log::Error("UIFonts -> {0}", error_);
    return;
  }
  nlohmann::json manifest = nlohmann::json::parse(in, nullptr, false);
  if (manifest.is_discarded() || !manifest.is_object() || !manifest.contains("faces") ||
      !manifest["faces"].is_array()) {
    error_ = "fonts.json is not a list of faces";
    Log::Error("UIFonts -> {0}", error_);
    return;
  }
  for (const auto& j : manifest["faces"]) {
    std::string why;
    std::optional<Face> face = ReadFace(j, why);
    if (!face) {
      error_ = "fonts.json: " + why;
      Log::Error("UIFonts -> {0}", error_);
      // One bad face empties the whole list, so Chain comes back empty and FaceWith has nothing to
      // request.
      faces_.clear();
      return;
    }
    faces_.push_back(std::move(*face));
  }
}

bool BundledFontSource::Present(const Face& face) const {
  // Always and arrived faces count as present without a look at the disk; the others are probed,
  // and a probe error reads as absent instead of throwing.
  if (face.always || arrived_.count(face.name)) return true;
  std::error_code ec;
  return std::filesystem::is_regular_file(folder_ / face.regular, ec);
}

FontFile BundledFontSource::File(const Face& face, bool bold) const {
  // The last field is embolden: a bold request takes the bold file as it is, or the regular file
  // with embolden set when the face has none.
  if (bold && face.bold) return {(folder_ / *face.bold).string(), 0, false};
  return {(folder_ / face.regular).string(), 0, bold};
}

FontChain BundledFontSource::Chain() {
  FontChain chain;
  for (const Face& face : faces_) {
    if (!Present(face)) continue;
    // Both lists grow together for each face, which keeps their slots paired even when a face has
    // no bold file.
    chain.regular.push_back(File(face, false));
    chain.bold.push_back(File(face, true));
  }
  return chain;
}

std::optional<FontFile> BundledFontSource::FaceWith(char32_t cp, bool bold) {
  for (const Face& face : faces_) {
    if (!face.Covers(cp)) continue;
    // A face already in the chain was asked before this and did not have the glyph after all.
    if (Present(face)) continue;
    // The name goes in before Request runs and is never taken out, so a face is requested once
    // even if its fetch fails.
    if (requested_.insert(face.name).second) {
      Log::Info("UIFonts -> fetching the {0} face for U+{1:04X}", face.name, static_cast<std::uint32_t>(cp));
      Request(face);
      // A source that has the file at hand brings it in at once.
      if (Present(face)) {
        ++generation_;
        return File(face, bold);
      }
    }
    // The first missing face that covers the code point ends the search, even when it was
    // requested earlier; faces after it are not tried.
    return std::nullopt;
  }
  return std::nullopt;
}

void BundledFontSource::Arrived(const std::string& name, bool ok) {
  if (!ok) {
    Log::Warning("UIFonts -> the {0} face could not be fetched; such text draws without it", name);
    return;
  }
  arrived_.insert(name);
  // Present now answers true for this face, so the next Chain call includes it and FaceWith passes
  // over it.
  ++generation_;
}

}  // namespace vorna
