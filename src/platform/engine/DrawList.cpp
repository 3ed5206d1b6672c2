#include "platform/engine/DrawList.h"

#include <algorithm>
#include <cmath>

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

void DrawList::ReplayInto(Renderer& out, std::size_t from, std::size_t to) const {
  to = std::min(to, ops_.size());
  FindHidden(from, to);
  for (std::size_t i = from; i < to; ++i) {
    const Op& op = ops_[i];
    switch (op.kind) {
      case Kind::Clear:
        out.Clear(op.color);
        break;
      case Kind::Texture:
        if (!hidden_[i]) out.DrawTexture(*op.texture, op.rect, op.color);
        break;
      case Kind::Fill:
        if (!hidden_[i]) out.FillRect(op.rect, op.color);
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

void DrawList::FindHidden(std::size_t from, std::size_t to) const {
  hidden_.assign(ops_.size(), false);
  // Covers are opaque fills drawn with no clip, taken as the whole pixels they surely paint (a
  // software fill truncates its corner and its size separately, so the far edge is the smaller of
  // both roundings); a draw is hidden when the pixels it could touch (its rectangle rounded
  // outwards) lie inside.
  std::vector<Cover>& covers = covers_;
  covers.clear();
  bool clipped = false;
  for (std::size_t i = 0; i < to; ++i) {
    const Op& op = ops_[i];
    if (op.kind == Kind::Clip) clipped = true;
    if (op.kind == Kind::NoClip) clipped = false;
    if (i >= from && op.kind == Kind::Fill && !clipped && op.color.a >= 1.0f && op.rect.w > 0 &&
        op.rect.h > 0)
      covers.push_back(
          {i, std::ceil(op.rect.x), std::ceil(op.rect.y),
           std::min(std::floor(op.rect.x + op.rect.w), std::floor(op.rect.x) + std::floor(op.rect.w)),
           std::min(std::floor(op.rect.y + op.rect.h), std::floor(op.rect.y) + std::floor(op.rect.h))});
  }
  if (covers.empty()) return;
  for (std::size_t i = from; i < to; ++i) {
    const Op& op = ops_[i];
    if (op.kind != Kind::Texture && op.kind != Kind::Fill) continue;
    const float x0 = std::floor(op.rect.x), y0 = std::floor(op.rect.y);
    const float x1 = std::ceil(op.rect.x + op.rect.w), y1 = std::ceil(op.rect.y + op.rect.h);
    for (const Cover& c : covers)
      if (c.at > i && c.x0 <= x0 && c.y0 <= y0 && c.x1 >= x1 && c.y1 >= y1) {
        hidden_[i] = true;
        break;
      }
  }
}

bool DrawList::SameOp(const Op& a, const Op& b) {
  return a.kind == b.kind && a.textureId == b.textureId && Same(a.rect, b.rect) && Same(a.color, b.color) &&
         Same(a.clip, b.clip);
}

bool DrawList::SameAs(const DrawList& other) const {
  return ops_.size() == other.ops_.size() && CommonPrefix(other) == ops_.size();
}

std::size_t DrawList::CommonPrefix(const DrawList& other) const {
  const std::size_t n = std::min(ops_.size(), other.ops_.size());
  std::size_t i = 0;
  while (i < n && SameOp(ops_[i], other.ops_[i])) ++i;
  return i;
}

std::size_t DrawList::UnclippedPrefix(std::size_t limit) const {
  limit = std::min(limit, ops_.size());
  std::size_t last = 0;
  bool clipped = false;
  for (std::size_t i = 0; i < limit; ++i) {
    if (ops_[i].kind == Kind::Clip) clipped = true;
    if (ops_[i].kind == Kind::NoClip) clipped = false;
    if (!clipped) last = i + 1;
  }
  return last;
}

}  // namespace vorna
