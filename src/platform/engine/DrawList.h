#pragma once

#include <cstdint>
#include <vector>

#include "platform/engine/Renderer.h"

namespace vorna {

// A frame's drawing, recorded instead of drawn. The engine compares it with the frame last drawn
// and sends it to the real renderer only when something on screen differs. Widgets draw into it
// as into the renderer it stands for: its size and whether it draws pixels are that renderer's.
class DrawList : public Renderer {
 public:
  explicit DrawList(Renderer* target = nullptr) : target_(target) {}
  void SetTarget(Renderer* target) { target_ = target; }
  void Reset() { ops_.clear(); }
  std::size_t size() const { return ops_.size(); }

  // Draws every recorded call into `out`, in order. Texture references are the ones recorded:
  // replay a list in the frame it was recorded in.
  void ReplayInto(Renderer& out) const { ReplayInto(out, 0, ops_.size()); }
  // Calls [from, to) only. A draw that a later opaque fill in the same range hides completely is
  // left out: its pixels would be painted over anyway.
  void ReplayInto(Renderer& out, std::size_t from, std::size_t to) const;
  // The same calls with the same arguments. Textures are compared by id: texture pixels never
  // change under an id.
  bool SameAs(const DrawList& other) const;
  // How many calls from the start are the same in both lists.
  std::size_t CommonPrefix(const DrawList& other) const;
  // The pixels that can differ between this frame and `previous`, as a few rectangles: the draws
  // that only one of the two frames makes, once the draws both make in the same order, each with
  // the clip it is drawn in, are paired up. A pixel none of them can touch is drawn by the same
  // calls in both frames. False when that is not a part of the screen worth drawing alone (the
  // frames do not start with the same clear, a clear changed, or more than half of the screen).
  bool ChangedAreas(const DrawList& previous, std::vector<RectI>& areas) const;
  // Draws the calls that touch each of `areas`, clipped to it: inside them the pixels are those of
  // replaying every call, outside them nothing changes. Calls left out of every area are still
  // reported to `out` as kept on screen.
  void ReplayInside(Renderer& out, const std::vector<RectI>& areas) const;
  void ReplayInside(Renderer& out, const RectI& area) const { ReplayInside(out, std::vector<RectI>{area}); }
  // The largest n <= `limit` such that no clip is in force after the first n calls.
  std::size_t UnclippedPrefix(std::size_t limit) const;
  // Keeps only the first n calls (their texture references are not to be replayed later).
  void Truncate(std::size_t n) {
    if (n < ops_.size()) ops_.resize(n);
  }

  int width() const override { return target_ ? target_->width() : 0; }
  int height() const override { return target_ ? target_->height() : 0; }
  void Clear(Color color) override;
  void DrawTexture(const Texture& texture, const RectF& dst, Color tint) override;
  void FillRect(const RectF& dst, Color color) override;
  void SetClip(std::optional<RectI> clip) override;
  void Present() override {}
  bool ReadPixels(const RectI&, ImageRGB&) override { return false; }
  bool DrawsPixels() const override { return target_ && target_->DrawsPixels(); }

 private:
  enum class Kind : std::uint8_t { Clear, Texture, Fill, Clip, NoClip };
  struct Op {
    Kind kind;
    const Texture* texture;
    std::uint64_t textureId;
    RectF rect;
    Color color;
    RectI clip;
  };
  static bool SameOp(const Op& a, const Op& b);
  // The whole pixels a draw may touch, with a pixel to spare for rounding.
  static RectI Reach(const Op& op);
  // Marks in hidden_ the draws in [from, to) covered by a later opaque unclipped fill before `to`.
  void FindHidden(std::size_t from, std::size_t to) const;
  // Draws fill i, leaving out what the largest later cover of it paints over.
  void FillUncovered(Renderer& out, std::size_t i) const;
  Renderer* target_;
  std::vector<Op> ops_;
  mutable std::vector<bool> hidden_;
  struct Cover {
    std::size_t at;
    float x0, y0, x1, y1;
  };
  mutable std::vector<Cover> covers_;  // reused from frame to frame
  // A draw as the frames are compared: the call and the clip it is drawn in.
  struct Drawn {
    std::size_t at;
    std::uint64_t hash;
    RectI clip;
    bool clipped;
  };
  void CollectDrawn(std::vector<Drawn>& out) const;
  bool SameDrawn(const Drawn& a, const DrawList& other, const Drawn& b) const;
  // Scratch space of ChangedAreas, kept between frames.
  mutable std::vector<Drawn> mine_, theirs_;
  mutable std::vector<std::uint16_t> table_;
  mutable std::vector<bool> reached_;
};

}  // namespace vorna
