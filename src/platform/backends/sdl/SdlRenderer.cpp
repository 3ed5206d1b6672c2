#include "platform/backends/sdl/SdlRenderer.h"

#include "platform/backends/sdl/SoftwareBlit.h"
#include "platform/engine/Compat.h"
#include "platform/engine/Log.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vorna {

namespace {
#if !defined(__EMSCRIPTEN__)
// What the current GL context says it renders with; empty without one.
std::string GlRendererName() {
  using GetString = const unsigned char* (*)(unsigned int);
  constexpr unsigned int kGlRenderer = 0x1F01;
  auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* name = get ? get(kGlRenderer) : nullptr;
  return name ? reinterpret_cast<const char*>(name) : "";
}

// Whether the kernel offers any GPU to draw with (Linux's DRM devices).
bool HasGpuDevice() {
  std::error_code ec;
  return std::filesystem::is_directory("/dev/dri", ec) && !std::filesystem::is_empty("/dev/dri", ec);
}

// An accelerated renderer that is GL over one of Mesa's CPU rasterisers.
bool RasterisesOnTheCpu(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name || std::strncmp(info.name, "opengl", 6) != 0)
    return false;
  // SDL's GL renderers leave their context current.
  const std::string name = GlRendererName();
  for (const char* cpu : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"})
    if (name.find(cpu) != std::string::npos) return true;
  return false;
}

#endif

Uint8 ToByte(float v) {
  return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}
// Textures nobody drew for this many frames are released (text that changed, art of an old scene).
constexpr long long kEvictAfterFrames = 600;
// A copy made ahead of its first draw waits this many frames for it (ten minutes of animation),
// and all such copies together take at most this many bytes.
constexpr long long kKeepPreparedFrames = 36000;
constexpr long long kPreparedBytes = 32ll << 20;
}  // namespace

SdlRenderer::~SdlRenderer() {
  for (auto& [id, c] : cache_) SDL_DestroyTexture(c.texture);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (surface_) SDL_FreeSurface(surface_);
  if (window_) SDL_DestroyWindow(window_);
}

std::unique_ptr<SdlRenderer> SdlRenderer::CreateWindowed(const std::string& title, int w, int h,
                                                         std::string* error, std::uint32_t extraFlags) {
  // Without a GPU renderer SDL would push the software frame through a GL texture by default,
  // about ten times slower than copying it into the window (the environment may still say "1").
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  std::unique_ptr<SdlRenderer> r(new SdlRenderer());
  r->window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                SDL_WINDOW_SHOWN | extraFlags);
  if (!r->window_) {
    if (error) *error = SDL_GetError();
    return nullptr;
  }
#if !defined(__EMSCRIPTEN__)
  const bool chosen = SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr;
  if (!chosen && !HasGpuDevice()) {
    // Without a GPU device GL can only rasterise on the CPU; making its context first only to
    // find that out costs the start a good part of its time.
    Log::Info("renderer -> no GPU device, drawing with SDL's software renderer");
  } else {
    r->renderer_ = SDL_CreateRenderer(r->window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  }
  if (r->renderer_ && !chosen && RasterisesOnTheCpu(r->renderer_)) {
    // GL without a GPU (Mesa's llvmpipe) rasterises on threads of its own: a game with something
    // always moving costs over a core. The software renderer draws only the rectangles that
    // changed, on this thread. SDL_RENDER_DRIVER still picks GL for whoever asks for it.
    Log::Info("renderer -> OpenGL renders on the CPU ({0}), drawing with SDL's software renderer instead",
              GlRendererName());
    SDL_DestroyRenderer(r->renderer_);
    r->renderer_ = nullptr;
  }
#else
  r->renderer_ = SDL_CreateRenderer(r->window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
#endif
  if (!r->renderer_) r->renderer_ = SDL_CreateRenderer(r->window_, -1, SDL_RENDERER_SOFTWARE);
  if (!r->renderer_) {
    if (error) *error = SDL_GetError();
    return nullptr;
  }
  SDL_GetRendererOutputSize(r->renderer_, &r->w_, &r->h_);
  SDL_SetRenderDrawBlendMode(r->renderer_, SDL_BLENDMODE_BLEND);
  SDL_RendererInfo info{};
  const bool known = SDL_GetRendererInfo(r->renderer_, &info) == 0;
  // The software renderer says it has vsync when asked for it, but its present only copies.
  r->vsync_ = known && (info.flags & SDL_RENDERER_PRESENTVSYNC) && !(info.flags & SDL_RENDERER_SOFTWARE);
#if !defined(__EMSCRIPTEN__)
  Log::Info("renderer -> {0}{1}", known && info.name ? info.name : "?", r->vsync_ ? ", vsync" : "");
#endif
  if (known && (info.flags & SDL_RENDERER_SOFTWARE)) {
    // The software renderer draws into the window's surface: the offscreen fast paths apply when
    // that surface has the 32-bit layout they write.
    SDL_Surface* s = SDL_GetWindowSurface(r->window_);
    r->softwareWindow_ =
        s && (s->format->format == SDL_PIXELFORMAT_ARGB8888 || s->format->format == SDL_PIXELFORMAT_RGB888);
    if (r->softwareWindow_) r->ReserveLayer(s->w, s->h);
  } else {
    r->WarmUpPrograms();
  }
  return r;
}

void SdlRenderer::WarmUpPrograms() {
  // A GL renderer compiles and links a shader program the first time it draws with it, and asking
  // for the link's status waits for the driver (3-4 ms under WebGL). One fill and one textured copy
  // make both programs the game uses here, at start-up, instead of inside the first frame.
  SDL_Texture* t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, 1, 1);
  if (!t) return;
  const Uint32 clear = 0;
  SDL_UpdateTexture(t, nullptr, &clear, 4);
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  const SDL_Rect one{0, 0, 1, 1};
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
  SDL_RenderFillRect(renderer_, &one);
  SDL_RenderCopy(renderer_, t, nullptr, &one);
  SDL_RenderFlush(renderer_);
  SDL_DestroyTexture(t);
}

SDL_Surface* SdlRenderer::SoftwareTarget() const {
  if (surface_) return surface_;
  // The window's surface is made again after a resize; SDL hands out the current one.
  return softwareWindow_ ? SDL_GetWindowSurface(window_) : nullptr;
}

std::unique_ptr<SdlRenderer> SdlRenderer::CreateOffscreen(int w, int h, std::string* error) {
  std::unique_ptr<SdlRenderer> r(new SdlRenderer());
  r->surface_ = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!r->surface_) {
    if (error) *error = SDL_GetError();
    return nullptr;
  }
  r->renderer_ = SDL_CreateSoftwareRenderer(r->surface_);
  if (!r->renderer_) {
    if (error) *error = SDL_GetError();
    return nullptr;
  }
  r->w_ = w;
  r->h_ = h;
  SDL_SetRenderDrawBlendMode(r->renderer_, SDL_BLENDMODE_BLEND);
  r->ReserveLayer(w, h);
  return r;
}

void SdlRenderer::Clear(Color c) {
  SDL_SetRenderDrawColor(renderer_, ToByte(c.r), ToByte(c.g), ToByte(c.b), 255);
  SDL_RenderClear(renderer_);
}

SDL_Texture* SdlRenderer::Upload(const Texture& texture) {
  auto it = cache_.find(texture.id);
  if (it != cache_.end()) {
    it->second.lastUsed = frame_;
    return it->second.texture;
  }
  if (texture.width <= 0 || texture.height <= 0) return nullptr;
  SDL_Texture* t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC,
                                     texture.width, texture.height);
  if (!t) return nullptr;
  // ABGR8888 is R, G, B, A in memory order on little-endian machines: our byte layout.
  SDL_UpdateTexture(t, nullptr, texture.Pixels().data(), texture.width * 4);
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
  cache_[texture.id] = {t, frame_};
  return t;
}

SdlRenderer::SizeKey SdlRenderer::KeyOf(const Texture& texture, int w, int h, Color tint) {
  return {texture.id, w, h,
          (Uint32(ToByte(tint.r)) << 24) | (Uint32(ToByte(tint.g)) << 16) | (Uint32(ToByte(tint.b)) << 8) |
              ToByte(tint.a)};
}

bool SdlRenderer::SoftwareRect(const RectF& dst, SDL_Rect& out) const {
  const int x = static_cast<int>(std::lround(dst.x)), y = static_cast<int>(std::lround(dst.y));
  const int w = static_cast<int>(std::lround(dst.x + dst.w)) - x,
            h = static_cast<int>(std::lround(dst.y + dst.h)) - y;
  out = {x, y, w, h};
  return !(w <= 0 || h <= 0 || x >= w_ || y >= h_ || x + w <= 0 || y + h <= 0);
}

void SdlRenderer::Keep(const Texture& texture, const RectF& dst, Color tint) {
  // The copies drawing would use stay cached, and a size seen in the last frames stays seen, as if
  // the texture had been drawn: when it is drawn again it takes the path it would have taken.
  if (auto it = cache_.find(texture.id); it != cache_.end()) it->second.lastUsed = frame_;
  SDL_Rect rect;
  if (!SoftwareTarget() || !SoftwareRect(dst, rect)) return;
  const SizeKey key = KeyOf(texture, rect.w, rect.h, tint);
  if (auto it = scaled_.find(key); it != scaled_.end())
    it->second.lastUsed = frame_;
  else
    seen_[key] = frame_;
}

const SdlRenderer::ScaledCopy* SdlRenderer::UploadScaled(const Texture& texture, int w, int h, Color tint,
                                                         bool prepare) {
  const SizeKey key = KeyOf(texture, w, h, tint);
  auto it = scaled_.find(key);
  if (it != scaled_.end()) {
    it->second.lastUsed = frame_;
    Pin(it->second, prepare);
    return &it->second;
  }
  auto [seen, first] = seen_.try_emplace(key, frame_);
  // A large area is worth keeping at once, and so is a texture never drawn before (new content,
  // not an animation).
  const bool large = static_cast<long long>(w) * h >= 256 * 256;
  const bool newTexture = drawnTextures_.insert(texture.id).second;
  // Either way the pixels are those of a copy: a frame drawn in parts (a kept layer, a changed
  // rectangle) has the pixels of drawing it whole.
  const bool keep = prepare || large || newTexture || (!first && frame_ - seen->second <= 2);
  if (keep)
    seen_.erase(seen);
  else
    seen->second = frame_;
  // A frame drawn in several rectangles draws a sprite once in each it touches: a size made for
  // the first is the one the next asks for.
  if (passingKey_ && *passingKey_ == key) {
    if (!keep) return &passing_;
    passingKey_.reset();
    ScaledCopy& kept = scaled_[key] = std::move(passing_);
    kept.lastUsed = frame_;
    Pin(kept, prepare);
    return &kept;
  }
  // SDL stretches straight into the copy's own memory, which is then tinted and turned into the
  // target's layout in one pass: no surface is allocated, cleared or converted on the way.
  ScaledCopy copy{MakeUniqueForOverwrite<std::uint32_t[]>(static_cast<std::size_t>(w) * h), w, h, true,
                  frame_};
  SDL_Surface* src =
      SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(texture.Pixels().data()), texture.width,
                                         texture.height, 32, texture.width * 4, SDL_PIXELFORMAT_ABGR8888);
  SDL_Surface* dst =
      SDL_CreateRGBSurfaceWithFormatFrom(copy.pixels.get(), w, h, 32, w * 4, SDL_PIXELFORMAT_ABGR8888);
  const ScaledCopy* made = nullptr;
  if (src && dst && SDL_SoftStretchLinear(src, nullptr, dst, nullptr) == 0) {
    ++copiesMade_;
    const Uint32 t = key.tint;
    copy.opaque = TintToArgb(copy.pixels.get(), static_cast<std::size_t>(w) * h, Uint8(t >> 24),
                             Uint8(t >> 16), Uint8(t >> 8), Uint8(t));
    if (keep) {
      ScaledCopy& kept = scaled_[key] = std::move(copy);
      Pin(kept, prepare);
      made = &kept;
    } else {
      made = &(passing_ = std::move(copy));
      passingKey_ = key;
    }
  }
  if (src) SDL_FreeSurface(src);
  if (dst) SDL_FreeSurface(dst);
  return made;
}

void SdlRenderer::Pin(ScaledCopy& copy, bool prepare) {
  const long long bytes = static_cast<long long>(copy.w) * copy.h * 4;
  if (!prepare) {
    if (copy.prepared) preparedBytes_ -= bytes;
    copy.prepared = false;
    return;
  }
  if (copy.prepared) return;
  // Copies made ahead for a screen that never came (or came at another size) give way to newer
  // ones, oldest first.
  while (preparedBytes_ + bytes > kPreparedBytes) {
    auto oldest = scaled_.end();
    for (auto i = scaled_.begin(); i != scaled_.end(); ++i)
      if (i->second.prepared && (oldest == scaled_.end() || i->second.lastUsed < oldest->second.lastUsed))
        oldest = i;
    if (oldest == scaled_.end()) break;
    preparedBytes_ -= static_cast<long long>(oldest->second.w) * oldest->second.h * 4;
    scaled_.erase(oldest);
  }
  copy.prepared = true;
  preparedBytes_ += bytes;
}

void SdlRenderer::Prepare(const Texture& texture, const RectF& dst, Color tint) {
  if (!renderer_) return;
  if (!SoftwareTarget()) {
    Upload(texture);
    return;
  }
  SDL_Rect rect;
  if (SoftwareRect(dst, rect)) UploadScaled(texture, rect.w, rect.h, tint, true);
}

void SdlRenderer::DrawTexture(const Texture& texture, const RectF& dst, Color tint) {
  if (SoftwareTarget()) {
    // Software path: whole pixels, drawn from a copy of the right size.
    SDL_Rect rect;
    if (!SoftwareRect(dst, rect)) return;
    if (const ScaledCopy* copy = UploadScaled(texture, rect.w, rect.h, tint)) {
      DrawCopy(*copy, rect.x, rect.y);
      return;
    }
    if (SDL_Texture* t = Upload(texture)) {
      SDL_SetTextureColorMod(t, ToByte(tint.r), ToByte(tint.g), ToByte(tint.b));
      SDL_SetTextureAlphaMod(t, ToByte(tint.a));
      SDL_RenderCopy(renderer_, t, nullptr, &rect);
    }
    return;
  }
  SDL_Texture* t = Upload(texture);
  if (!t) return;
  SDL_SetTextureColorMod(t, ToByte(tint.r), ToByte(tint.g), ToByte(tint.b));
  SDL_SetTextureAlphaMod(t, ToByte(tint.a));
  SDL_FRect rect{dst.x, dst.y, dst.w, dst.h};
  SDL_RenderCopyF(renderer_, t, nullptr, &rect);
}

void SdlRenderer::FillRect(const RectF& dst, Color c) {
  if (SDL_Surface* target = SoftwareTarget()) {
    // Software: an opaque fill needs no blending at all, and a translucent one blends much faster
    // as a copy of a ready-made tinted texture than through SDL's per-pixel fill blender.
    if (c.a >= 1.0f) {
      SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
      SDL_SetRenderDrawColor(renderer_, ToByte(c.r), ToByte(c.g), ToByte(c.b), 255);
      SDL_FRect rect{dst.x, dst.y, dst.w, dst.h};
      SDL_RenderFillRectF(renderer_, &rect);
      SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
      return;
    }
    BlendFillSoftware(target, dst, c);
    return;
  }
  SDL_SetRenderDrawColor(renderer_, ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a));
  SDL_FRect rect{dst.x, dst.y, dst.w, dst.h};
  SDL_RenderFillRectF(renderer_, &rect);
}

void SdlRenderer::DrawCopy(const ScaledCopy& copy, int x, int y) {
  // SDL would blend the copy with its own 32-bit blitter, a pixel at a time; BlendPixels gives the
  // same pixels four at a time, and copies rows of an opaque copy.
  SDL_Surface* target = SoftwareTarget();
  SDL_RenderFlush(renderer_);
  SDL_Rect clip{0, 0, target->w, target->h};
  if (SDL_RenderIsClipEnabled(renderer_)) SDL_RenderGetClipRect(renderer_, &clip);
  const PixelBox box{std::max(clip.x, 0), std::max(clip.y, 0), std::min(clip.x + clip.w, target->w),
                     std::min(clip.y + clip.h, target->h)};
  BlendPixels({copy.pixels.get(), copy.w}, copy.w, copy.h,
              {static_cast<Uint32*>(target->pixels), target->pitch / 4}, x, y, box, copy.opaque);
}

void SdlRenderer::BlendFillSoftware(SDL_Surface* target, const RectF& dst, Color c) {
  // SDL's software fill blender is a slow per-pixel loop; this one is a plain loop the compiler
  // vectorises. Pending draws are flushed first so that the order of drawing holds.
  SDL_RenderFlush(renderer_);
  int x0 = static_cast<int>(std::lround(dst.x)), y0 = static_cast<int>(std::lround(dst.y));
  int x1 = static_cast<int>(std::lround(dst.x + dst.w)), y1 = static_cast<int>(std::lround(dst.y + dst.h));
  SDL_Rect clip{0, 0, target->w, target->h};
  if (SDL_RenderIsClipEnabled(renderer_)) SDL_RenderGetClipRect(renderer_, &clip);
  x0 = std::max(x0, clip.x);
  y0 = std::max(y0, clip.y);
  x1 = std::min(x1, clip.x + clip.w);
  y1 = std::min(y1, clip.y + clip.h);
  if (x0 >= x1 || y0 >= y1) return;
  // out = (p * (255 - a) + c * a) / 255 per channel, with x / 255 taken as (x + 1 + (x >> 8)) >> 8,
  // exact for every sum that can occur here (at most 255 * 255, so each channel fits 16 bits).
  const Uint32 a = ToByte(c.a), inv = 255 - a;
  const Uint32 cr = ToByte(c.r) * a, cg = ToByte(c.g) * a, cb = ToByte(c.b) * a;
#if defined(__SSE2__)
  // Four pixels at a time, a channel in each 16-bit lane (B, G, R, A in memory).
  const __m128i vinv = _mm_set1_epi16(static_cast<short>(inv));
  const __m128i vadd =
      _mm_setr_epi16(static_cast<short>(cb), static_cast<short>(cg), static_cast<short>(cr), 0,
                     static_cast<short>(cb), static_cast<short>(cg), static_cast<short>(cr), 0);
  const __m128i one = _mm_set1_epi16(1), zero = _mm_setzero_si128();
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xff000000u));
  auto blend = [&](__m128i v) {
    v = _mm_add_epi16(_mm_mullo_epi16(v, vinv), vadd);
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(v, one), _mm_srli_epi16(v, 8)), 8);
  };
#endif
  for (int y = y0; y < y1; ++y) {
    auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(target->pixels) + y * target->pitch);
    int x = x0;
#if defined(__SSE2__)
    for (; x + 4 <= x1; x += 4) {
      const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
      const __m128i lo = blend(_mm_unpacklo_epi8(p, zero)), hi = blend(_mm_unpackhi_epi8(p, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), _mm_or_si128(_mm_packus_epi16(lo, hi), opaque));
    }
#endif
    for (; x < x1; ++x) {
      const Uint32 p = row[x];  // ARGB8888 or XRGB8888
      auto channel = [&](int shift, Uint32 add) {
        const Uint32 v = ((p >> shift) & 0xffu) * inv + add;
        return ((v + 1 + (v >> 8)) >> 8) << shift;
      };
      row[x] = 0xff000000u | channel(16, cr) | channel(8, cg) | channel(0, cb);
    }
  }
}

void SdlRenderer::SetClip(std::optional<RectI> clip) {
  if (!clip) {
    SDL_RenderSetClipRect(renderer_, nullptr);
    return;
  }
  SDL_Rect r{clip->x, clip->y, clip->w, clip->h};
  SDL_RenderSetClipRect(renderer_, &r);
}

double SdlRenderer::RefreshHz() const {
  SDL_DisplayMode mode{};
  if (window_ && SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0)
    return mode.refresh_rate;
  return 60;
}

void SdlRenderer::Present() {
  SDL_RenderPresent(renderer_);
  ++frame_;
  if (frame_ % 120 == 0) {
    for (auto it = cache_.begin(); it != cache_.end();) {
      if (frame_ - it->second.lastUsed > kEvictAfterFrames) {
        SDL_DestroyTexture(it->second.texture);
        it = cache_.erase(it);
      } else {
        ++it;
      }
    }
    std::erase_if(seen_, [this](const auto& entry) { return frame_ - entry.second > 2; });
    if (drawnTextures_.size() > 4096) drawnTextures_.clear();
    // Sizes seen only during an animation are dropped soon; the resting sizes stay in use. A copy
    // made ahead waits for its first draw much longer.
    std::erase_if(scaled_, [this](const auto& entry) {
      const ScaledCopy& c = entry.second;
      if (frame_ - c.lastUsed <= (c.prepared ? kKeepPreparedFrames : 60)) return false;
      if (c.prepared) preparedBytes_ -= static_cast<long long>(c.w) * c.h * 4;
      return true;
    });
  }
}

bool SdlRenderer::ReadPixels(const RectI& rect, ImageRGB& out) {
  if (rect.w <= 0 || rect.h <= 0) return false;
  out.width = rect.w;
  out.height = rect.h;
  out.rgb.assign(static_cast<std::size_t>(rect.w) * rect.h * 3, 0);
  SDL_Rect r{rect.x, rect.y, rect.w, rect.h};
  return SDL_RenderReadPixels(renderer_, &r, SDL_PIXELFORMAT_RGB24, out.rgb.data(), rect.w * 3) == 0;
}

bool SdlRenderer::SaveLayer() {
  // Only a software target can be copied cheaply; a GPU frame would have to be read back.
  SDL_Surface* target = SoftwareTarget();
  if (!target || target->format->BytesPerPixel != 4) return false;
  SDL_RenderFlush(renderer_);
  const std::size_t row = static_cast<std::size_t>(target->w) * 4;
  ReserveLayer(target->w, target->h);
  for (int y = 0; y < target->h; ++y)
    std::memcpy(layer_.get() + static_cast<std::size_t>(y) * target->w,
                static_cast<const Uint8*>(target->pixels) + y * target->pitch, row);
  layerW_ = target->w;
  layerH_ = target->h;
  layerFormat_ = target->format->format;
  return true;
}

void SdlRenderer::ReserveLayer(int w, int h) {
  if (layer_ && w == layerBufferW_ && h == layerBufferH_) return;
  const std::size_t pixels = static_cast<std::size_t>(w) * h;
  layer_ = MakeUniqueForOverwrite<std::uint32_t[]>(pixels);
  // Fresh memory costs a page fault per page on its first write: an 8 MB layer took as long to
  // save the first time as the rest of the frame it was saved in. Touching it here, before any
  // frame, leaves the first save the copy alone.
  std::memset(layer_.get(), 0, pixels * 4);
  layerBufferW_ = w;
  layerBufferH_ = h;
  layerW_ = layerH_ = 0;  // nothing saved in it yet
}

bool SdlRenderer::RestoreLayer() {
  SDL_Surface* target = SoftwareTarget();
  if (!target || !layer_ || target->w != layerW_ || target->h != layerH_ ||
      target->format->format != layerFormat_)
    return false;
  SDL_RenderFlush(renderer_);
  const std::size_t row = static_cast<std::size_t>(target->w) * 4;
  for (int y = 0; y < target->h; ++y)
    std::memcpy(static_cast<Uint8*>(target->pixels) + y * target->pitch,
                layer_.get() + static_cast<std::size_t>(y) * target->w, row);
  return true;
}

void SdlRenderer::SyncOutputSize() {
  int w = 0, h = 0;
  if (window_ && renderer_ && SDL_GetRendererOutputSize(renderer_, &w, &h) == 0 && w > 0 && h > 0) {
    w_ = w;
    h_ = h;
  }
}

}  // namespace vorna
