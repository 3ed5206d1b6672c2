/*
 * Draws textures and rectangles through an SDL renderer that targets either a window or a surface
 * in memory; after either factory the drawing calls are the same. Textures are uploaded on first
 * draw and cached by id, stamped with the frame that last used them. Present advances the frame
 * counter and from time to time releases those left unused.
 */
#include "platform/backends/SdlRenderer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace vorna {

namespace {
// Rounds to the nearest step: 0.5 gives 127.5 and so 128.
Uint8 ToByte(float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }
// Textures nobody drew for this many frames are released (text that changed, art of an old scene).
constexpr long long kEvictAfterFrames = 600;
}  // namespace

// Order matters: textures belong to the renderer, and the renderer draws into the window or
// surface, so each goes before what it depends on. The null checks let a half-built object from a
// failed factory be destroyed too.
SdlRenderer::~SdlRenderer() {
  for (auto& [id, c] : cache_) SDL_DestroyTexture(c.texture);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (surface_) SDL_FreeSurface(surface_);
  if (window_) SDL_DestroyWindow(window_);
}

std::unique_ptr<SdlRenderer> SdlRenderer::CreateWindowed(const std::string& title, int w, int h,
                                                         std::string* error) {
  std::unique_ptr<SdlRenderer> r(new SdlRenderer());
  r->window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, SDL_WINDOW_SHOWN);
  if (!r->window_) {
    if (error) *error = SDL_GetError();
    return nullptr;
  }
  r->renderer_ = SDL_CreateRenderer(r->window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  // Without an accelerated renderer the window still gets one that draws on the CPU.
  if (!r->renderer_) r->renderer_ = SDL_CreateRenderer(r->window_, -1, SDL_RENDERER_SOFTWARE);
  if (!r->renderer_) {
    if (error) *error = SDL_GetError();
    return nullptr;
  }
  SDL_GetRendererOutputSize(r->renderer_, &r->w_, &r->h_);
  SDL_SetRenderDrawBlendMode(r->renderer_, SDL_BLENDMODE_BLEND);
  return r;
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
  return r;
}

void SdlRenderer::Clear(Color c) {
  SDL_SetRenderDrawColor(renderer_, ToByte(c.r), ToByte(c.g), ToByte(c.b), 255);
  SDL_RenderClear(renderer_);
}

// Finds the SDL copy of a texture or makes it. The pixels are read only when the copy is made, so
// changed pixels under an id already cached do not show. A failure returns null and is not cached,
// so the next draw tries again.
SDL_Texture* SdlRenderer::Upload(const Texture& texture) {
  auto it = cache_.find(texture.id);
  if (it != cache_.end()) {
    it->second.lastUsed = frame_;
    return it->second.texture;
  }
  if (texture.width <= 0 || texture.height <= 0) return nullptr;
  SDL_Texture* t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, texture.width,
                                     texture.height);
  if (!t) return nullptr;
  // ABGR8888 is R, G, B, A in memory order on little-endian machines: our byte layout.
  SDL_UpdateTexture(t, nullptr, texture.rgba.data(), texture.width * 4);
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
  cache_[texture.id] = {t, frame_};
  return t;
}

void SdlRenderer::DrawTexture(const Texture& texture, const RectF& dst, Color tint) {
  SDL_Texture* t = Upload(texture);
  if (!t) return;
  // Tint and alpha stay on the cached SDL texture from one draw to the next, so both are set for
  // each draw.
  SDL_SetTextureColorMod(t, ToByte(tint.r), ToByte(tint.g), ToByte(tint.b));
  SDL_SetTextureAlphaMod(t, ToByte(tint.a));
  SDL_FRect rect{dst.x, dst.y, dst.w, dst.h};
  SDL_RenderCopyF(renderer_, t, nullptr, &rect);
}

void SdlRenderer::FillRect(const RectF& dst, Color c) {
  SDL_SetRenderDrawColor(renderer_, ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a));
  SDL_FRect rect{dst.x, dst.y, dst.w, dst.h};
  SDL_RenderFillRectF(renderer_, &rect);
}

void SdlRenderer::SetClip(std::optional<RectI> clip) {
  if (!clip) {
    SDL_RenderSetClipRect(renderer_, nullptr);
    return;
  }
  SDL_Rect r{clip->x, clip->y, clip->w, clip->h};
  SDL_RenderSetClipRect(renderer_, &r);
}

void SdlRenderer::Present() {
  SDL_RenderPresent(renderer_);
  ++frame_;
  // A texture last drawn in frame 50 is 550 frames old at the sweep of frame 600 and stays; at 720
  // it is 670 old and goes.
  if (frame_ % 120 == 0) {
    for (auto it = cache_.begin(); it != cache_.end();) {
      if (frame_ - it->second.lastUsed > kEvictAfterFrames) {
        SDL_DestroyTexture(it->second.texture);
        it = cache_.erase(it);
      } else {
        ++it;
      }
    }
  }
}

// Reads what has been drawn into tightly packed RGB rows. Call it before Present, after which SDL
// no longer promises what the back buffer holds. An empty rectangle leaves the output untouched; a
// failed read leaves it resized.
bool SdlRenderer::ReadPixels(const RectI& rect, ImageRGB& out) {
  if (rect.w <= 0 || rect.h <= 0) return false;
  out.width = rect.w;
  out.height = rect.h;
  out.rgb.assign(static_cast<std::size_t>(rect.w) * rect.h * 3, 0);
  SDL_Rect r{rect.x, rect.y, rect.w, rect.h};
  return SDL_RenderReadPixels(renderer_, &r, SDL_PIXELFORMAT_RGB24, out.rgb.data(), rect.w * 3) == 0;
}

}  // namespace vorna
