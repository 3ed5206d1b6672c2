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
  void ReplayInto(Renderer& out) const;
  // The same calls with the same arguments. Textures are compared by id: texture pixels never
  // change under an id.
  bool SameAs(const DrawList& other) const;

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
  Renderer* target_;
  std::vector<Op> ops_;
};

}  // namespace vorna
