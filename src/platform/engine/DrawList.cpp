#include "platform/engine/DrawList.h"

#include <algorithm>
#include <climits>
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
bool Empty(const RectI& r) {
  return r.w <= 0 || r.h <= 0;
}
RectI Intersect(const RectI& a, const RectI& b) {
  const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
  return {x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0)};
}
int WholePixel(float v, bool up) {
  constexpr float kFar = 1e7f;  // far off any screen, and exact as an int
  return static_cast<int>(std::clamp(up ? std::ceil(v) : std::floor(v), -kFar, kFar));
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
        if (!hidden_[i]) FillUncovered(out, i);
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

void DrawList::FillUncovered(Renderer& out, std::size_t i) const {
  // A fill partly under a later cover (a card's veil and body under the card opened above it) is
  // drawn around the cover only. Only a fill on whole pixels is cut: every renderer then paints the
  // same pixels for the pieces as for the whole, and those under the cover are painted over anyway.
  const Op& op = ops_[i];
  const RectF& r = op.rect;
  const bool whole = r.x == std::floor(r.x) && r.y == std::floor(r.y) && r.w == std::floor(r.w) &&
                     r.h == std::floor(r.h) && r.w > 0 && r.h > 0;
  const float x0 = r.x, y0 = r.y, x1 = r.x + r.w, y1 = r.y + r.h;
  const Cover* best = nullptr;
  float bestArea = 0;
  for (const Cover& c : covers_) {
    if (!whole || c.at <= i) continue;
    const float area = std::max(std::min(x1, c.x1) - std::max(x0, c.x0), 0.0f) *
                       std::max(std::min(y1, c.y1) - std::max(y0, c.y0), 0.0f);
    if (area > bestArea) {
      best = &c;
      bestArea = area;
    }
  }
  if (!best) {
    out.FillRect(r, op.color);
    return;
  }
  // Above and below the cover across the whole fill, then left and right of it beside it.
  const float top = std::max(y0, best->y0), bottom = std::min(y1, best->y1);
  if (top > y0) out.FillRect({x0, y0, r.w, top - y0}, op.color);
  if (best->x0 > x0) out.FillRect({x0, top, best->x0 - x0, bottom - top}, op.color);
  if (best->x1 < x1) out.FillRect({best->x1, top, x1 - best->x1, bottom - top}, op.color);
  if (bottom < y1) out.FillRect({x0, bottom, r.w, y1 - bottom}, op.color);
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

RectI DrawList::Reach(const Op& op) {
  const int x0 = WholePixel(op.rect.x, false) - 1, y0 = WholePixel(op.rect.y, false) - 1;
  const int x1 = WholePixel(op.rect.x + op.rect.w, true) + 1,
            y1 = WholePixel(op.rect.y + op.rect.h, true) + 1;
  return {x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0)};
}

std::optional<RectI> DrawList::ChangedArea(const DrawList& previous) const {
  const std::size_t n = ops_.size(), m = previous.ops_.size();
  const std::size_t start = CommonPrefix(previous);
  std::size_t end = 0;  // calls the two share at their ends
  while (start + end < n && start + end < m && SameOp(ops_[n - 1 - end], previous.ops_[m - 1 - end])) ++end;
  int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
  // A changed clip or clear changes what every later call draws: not a local change.
  auto add = [&](const std::vector<Op>& ops, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      if (ops[i].kind != Kind::Texture && ops[i].kind != Kind::Fill) return false;
      const RectI r = Reach(ops[i]);
      if (Empty(r)) continue;
      x0 = std::min(x0, r.x);
      y0 = std::min(y0, r.y);
      x1 = std::max(x1, r.x + r.w);
      y1 = std::max(y1, r.y + r.h);
    }
    return true;
  };
  if (n == 0 || m == 0) return std::nullopt;
  if (n == m) {
    // The same calls in the same places but a few: every clip is where it was, so only the calls
    // that differ (a score under a card, another on the card) change pixels.
    for (std::size_t i = start; i < n - end; ++i)
      if (!SameOp(ops_[i], previous.ops_[i]) && (!add(ops_, i, i + 1) || !add(previous.ops_, i, i + 1)))
        return std::nullopt;
  } else if (!add(ops_, start, n - end) || !add(previous.ops_, start, m - end)) {
    return std::nullopt;
  }
  const RectI screen{0, 0, width(), height()};
  const RectI area = x0 < x1 && y0 < y1 ? Intersect({x0, y0, x1 - x0, y1 - y0}, screen) : RectI{};
  if (2LL * area.w * area.h > static_cast<long long>(screen.w) * screen.h) return std::nullopt;
  return area;
}

void DrawList::ReplayInside(Renderer& out, const RectI& area) const {
  FindHidden(0, ops_.size());
  std::optional<RectI> clip;  // the list's own clip
  RectI inside = area;        // where the current call may draw
  bool clipSet = false;       // the renderer's clip is `inside`
  bool clips = false;         // the list sets clips of its own
  for (std::size_t i = 0; i < ops_.size(); ++i) {
    const Op& op = ops_[i];
    switch (op.kind) {
      case Kind::Clear:
        // A clear ignores clips: inside the area it is an opaque fill of the clear colour.
        if (!Empty(area)) {
          out.SetClip(area);
          out.FillRect({float(area.x), float(area.y), float(area.w), float(area.h)},
                       {op.color.r, op.color.g, op.color.b, 1});
        }
        clipSet = false;
        break;
      case Kind::Clip:
        clip = op.clip;
        inside = Intersect(op.clip, area);
        clipSet = false;
        clips = true;
        break;
      case Kind::NoClip:
        clip.reset();
        inside = area;
        clipSet = false;
        clips = true;
        break;
      case Kind::Texture:
      case Kind::Fill:
        if (hidden_[i]) break;
        if (Empty(Intersect(Reach(op), inside))) {
          if (op.kind == Kind::Texture) out.Keep(*op.texture, op.rect, op.color);
          break;
        }
        if (!clipSet) {
          out.SetClip(inside);
          clipSet = true;
        }
        if (op.kind == Kind::Texture)
          out.DrawTexture(*op.texture, op.rect, op.color);
        else
          out.FillRect(op.rect, op.color);
        break;
    }
  }
  // Leave the clip as replaying every call would.
  out.SetClip(clips ? clip : std::nullopt);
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
