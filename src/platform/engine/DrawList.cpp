#include "platform/engine/DrawList.h"

namespace vorna {

namespace {
bool Same(const RectF& a, const RectF& b) {
  return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}
bool Same(const Color& a, const Color& b) {
  return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}
bool Same(const RectI& a, const RectI& b) {
  return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}
}  // namespace

void DrawList::Clear(Color color) {
  ops_.push_back({Kind::Clear, nullptr, 0, {}, color, {}});
}

void DrawList::DrawTexture(const Texture& texture, const RectF& dst, Color tint) {
  ops_.push_back({Kind::Texture, &texture, texture.id, dst, tint, {}});
}

void DrawList::FillRect(const RectF& dst, Color color) {
  ops_.push_back({Kind::Fill, nullptr, 0, dst, color, {}});
}

void DrawList::SetClip(std::optional<RectI> clip) {
  if (clip)
    ops_.push_back({Kind::Clip, nullptr, 0, {}, {}, *clip});
  else
    ops_.push_back({Kind::NoClip, nullptr, 0, {}, {}, {}});
}

void DrawList::ReplayInto(Renderer& out) const {
  for (const Op& op : ops_) {
    switch (op.kind) {
      case Kind::Clear:
        out.Clear(op.color);
        break;
      case Kind::Texture:
        out.DrawTexture(*op.texture, op.rect, op.color);
        break;
      case Kind::Fill:
        out.FillRect(op.rect, op.color);
        break;
      case Kind::Clip:
        out.SetClip(op.clip);
        break;
      case Kind::NoClip:
        out.SetClip(std::nullopt);
        break;
    }
  }
}

bool DrawList::SameAs(const DrawList& other) const {
  if (ops_.size() != other.ops_.size()) return false;
  for (std::size_t i = 0; i < ops_.size(); ++i) {
    const Op &a = ops_[i], &b = other.ops_[i];
    if (a.kind != b.kind || a.textureId != b.textureId || !Same(a.rect, b.rect) || !Same(a.color, b.color) ||
        !Same(a.clip, b.clip))
      return false;
  }
  return true;
}

}  // namespace vorna
