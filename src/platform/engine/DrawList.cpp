#include "platform/engine/DrawList.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "platform/engine/Compat.h"
#include "platform/engine/RectMerge.h"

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

void DrawList::CollectDrawn(std::vector<Drawn>& out) const {
  out.clear();
  RectI clip{};
  bool clipped = false;
  for (std::size_t i = 0; i < ops_.size(); ++i) {
    const Op& op = ops_[i];
    switch (op.kind) {
      case Kind::Clip:
        clip = op.clip;
        clipped = true;
        break;
      case Kind::NoClip:
        clipped = false;
        break;
      case Kind::Clear:
      case Kind::Texture:
      case Kind::Fill: {
        // A clear ignores clips.
        const bool inClip = clipped && op.kind != Kind::Clear;
        std::uint64_t h = static_cast<std::uint64_t>(op.kind) * 0x9e3779b97f4a7c15ull ^ op.textureId;
        // Two floats' bits a step. Calls that compare equal hash equally but for a -0 against a 0,
        // which only draws that call again.
        auto mix = [&h](float lo, float hi) {
          const std::uint64_t v =
              BitCast<std::uint32_t>(lo) | static_cast<std::uint64_t>(BitCast<std::uint32_t>(hi)) << 32;
          h = (h ^ v) * 0x100000001b3ull;
        };
        mix(op.rect.x, op.rect.y);
        mix(op.rect.w, op.rect.h);
        mix(op.color.r, op.color.g);
        mix(op.color.b, op.color.a);
        out.push_back({i, h, inClip ? clip : RectI{}, inClip});
        break;
      }
    }
  }
}

bool DrawList::SameDrawn(const Drawn& a, const DrawList& other, const Drawn& b) const {
  return a.hash == b.hash && a.clipped == b.clipped && Same(a.clip, b.clip) &&
         SameOp(ops_[a.at], other.ops_[b.at]);
}

bool DrawList::ChangedAreas(const DrawList& previous, std::vector<RectI>& areas) const {
  areas.clear();
  // Both frames paint every pixel from the same clear, so a pixel drawn by the same calls ends up
  // the same whatever the surface held before.
  if (ops_.empty() || previous.ops_.empty() || ops_[0].kind != Kind::Clear ||
      !SameOp(ops_[0], previous.ops_[0]))
    return false;
  CollectDrawn(mine_);
  previous.CollectDrawn(theirs_);
  const RectI screen{0, 0, width(), height()};
  auto add = [&](const DrawList& list, const Drawn& d) {
    const Op& op = list.ops_[d.at];
    if (op.kind == Kind::Clear) return false;  // every pixel changes
    RectI r = Intersect(Reach(op), screen);
    if (d.clipped) r = Intersect(r, d.clip);
    if (!Empty(r)) areas.push_back(r);
    return true;
  };
  const std::size_t a = mine_.size(), b = theirs_.size();
  std::size_t start = 0, end = 0;
  while (start < a && start < b && SameDrawn(mine_[start], previous, theirs_[start])) ++start;
  while (start + end < a && start + end < b && SameDrawn(mine_[a - 1 - end], previous, theirs_[b - 1 - end]))
    ++end;
  const std::size_t ra = a - start - end, rb = b - start - end;
  // Between the common start and end, the longest run of draws both frames make in the same order
  // (a placed piece's cells appear, a tray piece's go, a moved piece's change places) leaves the
  // fewest draws changed. Past a size where that costs more than it can save, all of them count.
  constexpr std::size_t kMaxTable = 1u << 16;
  if (ra * rb > kMaxTable) {
    for (std::size_t i = start; i < a - end; ++i)
      if (!add(*this, mine_[i])) return false;
    for (std::size_t j = start; j < b - end; ++j)
      if (!add(previous, theirs_[j])) return false;
  } else {
    // table(i, j): the longest common run of mine[start + i...] and theirs[start + j...].
    const std::size_t cols = rb + 1;
    table_.assign((ra + 1) * cols, 0);
    auto same = [&](std::size_t i, std::size_t j) {
      return SameDrawn(mine_[start + i], previous, theirs_[start + j]);
    };
    for (std::size_t i = ra; i-- > 0;)
      for (std::size_t j = rb; j-- > 0;)
        table_[i * cols + j] = same(i, j) ? static_cast<std::uint16_t>(table_[(i + 1) * cols + j + 1] + 1)
                                          : std::max(table_[(i + 1) * cols + j], table_[i * cols + j + 1]);
    std::size_t i = 0, j = 0;
    while (i < ra || j < rb) {
      if (i < ra && j < rb && same(i, j)) {
        ++i;
        ++j;
      } else if (j == rb || (i < ra && table_[(i + 1) * cols + j] >= table_[i * cols + j + 1])) {
        if (!add(*this, mine_[start + i++])) return false;
      } else {
        if (!add(previous, theirs_[start + j++])) return false;
      }
    }
  }
  // A rectangle drawn alone costs a pass over the calls, about what drawing a thousand pixels does.
  MergeRects(areas, 1024, 32);
  return 2 * TotalArea(areas) <= static_cast<long long>(screen.w) * screen.h;
}

void DrawList::ReplayInside(Renderer& out, const std::vector<RectI>& areas) const {
  FindHidden(0, ops_.size());
  reached_.assign(ops_.size(), false);
  // One area after the other, each from the clear up: where two overlap, the later one paints
  // the pixels again from scratch.
  for (const RectI& area : areas) {
    if (Empty(area)) continue;
    RectI inside = area;   // where the current call may draw
    bool clipSet = false;  // the renderer's clip is `inside`
    for (std::size_t i = 0; i < ops_.size(); ++i) {
      const Op& op = ops_[i];
      switch (op.kind) {
        case Kind::Clear:
          // A clear ignores clips: inside the area it is an opaque fill of the clear colour.
          out.SetClip(area);
          out.FillRect({float(area.x), float(area.y), float(area.w), float(area.h)},
                       {op.color.r, op.color.g, op.color.b, 1});
          clipSet = false;
          break;
        case Kind::Clip:
          inside = Intersect(op.clip, area);
          clipSet = false;
          break;
        case Kind::NoClip:
          inside = area;
          clipSet = false;
          break;
        case Kind::Texture:
        case Kind::Fill:
          if (hidden_[i] || Empty(Intersect(Reach(op), inside))) break;
          reached_[i] = true;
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
  }
  for (std::size_t i = 0; i < ops_.size(); ++i)
    if (ops_[i].kind == Kind::Texture && !hidden_[i] && !reached_[i])
      out.Keep(*ops_[i].texture, ops_[i].rect, ops_[i].color);
  // Leave the clip as replaying every call would.
  std::optional<RectI> clip;
  for (const Op& op : ops_)
    if (op.kind == Kind::Clip || op.kind == Kind::NoClip)
      clip = op.kind == Kind::Clip ? std::optional<RectI>(op.clip) : std::nullopt;
  out.SetClip(clip);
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
