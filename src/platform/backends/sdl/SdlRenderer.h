#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/engine/Renderer.h"

struct SDL_Renderer;
struct SDL_Window;
struct SDL_Surface;
struct SDL_Texture;
struct SDL_Rect;

namespace vorna {

// SDL_Renderer behind the engine's renderer: on a window (desktop) or on an offscreen surface
// through SDL's software renderer (headless runs and screenshots without a display).
class SdlRenderer : public Renderer {
 public:
  ~SdlRenderer() override;
  // `extraFlags` are SDL window flags on top of a shown window (a browser's canvas asks for its
  // device pixels with SDL_WINDOW_ALLOW_HIGHDPI).
  static std::unique_ptr<SdlRenderer> CreateWindowed(const std::string& title, int w, int h,
                                                     std::string* error, std::uint32_t extraFlags = 0);
  static std::unique_ptr<SdlRenderer> CreateOffscreen(int w, int h, std::string* error);

  int width() const override { return w_; }
  int height() const override { return h_; }
  void Clear(Color color) override;
  void DrawTexture(const Texture& texture, const RectF& dst, Color tint) override;
  void FillRect(const RectF& dst, Color color) override;
  void SetClip(std::optional<RectI> clip) override;
  void Present() override;
  bool ReadPixels(const RectI& rect, ImageRGB& out) override;
  bool DrawsPixels() const override { return renderer_ != nullptr; }
  bool KeepsFrame() const override { return window_ == nullptr; }
  void Keep(const Texture& texture, const RectF& dst, Color tint) override;
  void Prepare(const Texture& texture, const RectF& dst, Color tint) override;
  // How many exact-size copies the software path has made so far, kept or not.
  long long copiesMade() const { return copiesMade_; }
  bool KeepsLayers() const override { return SoftwareTarget() != nullptr; }
  bool SaveLayer() override;
  bool RestoreLayer() override;
  SDL_Window* window() const { return window_; }
  // Whether Present waits for the display's refresh.
  bool vsync() const { return vsync_; }
  // How often the window's display refreshes a second, 60 when it does not say.
  double RefreshHz() const;
  // Takes the window's drawable size again, after the window changed size.
  void SyncOutputSize();

 private:
  SdlRenderer() = default;
  SDL_Texture* Upload(const Texture& texture);
  // The software renderer's scaling and colour-modulating blits take a slow generic path; it draws
  // a copy made at the exact pixel size with the tint already applied, in ARGB8888 (the offscreen
  // surface's format, and the alpha-carrying twin of a window's XRGB8888), blended as SDL's 32-bit
  // blitter would blend it. Copies are cached while they are in use.
  struct ScaledCopy {
    std::unique_ptr<std::uint32_t[]> pixels;  // the target's 32-bit layout, w a row
    int w, h;
    bool opaque;
    long long lastUsed;
    bool prepared = false;  // made ahead and not drawn yet
  };
  // The copy for drawing `texture` at w x h with `tint`, made if need be. `prepare`: made ahead of
  // its first draw, kept until then.
  const ScaledCopy* UploadScaled(const Texture& texture, int w, int h, Color tint, bool prepare = false);
  // Marks a kept copy as waiting for its first draw (`prepare`) or as drawn.
  void Pin(ScaledCopy& copy, bool prepare);
  // Blends a copy onto the software target at (x, y), inside the clip.
  void DrawCopy(const ScaledCopy& copy, int x, int y);
  struct SizeKey;
  static SizeKey KeyOf(const Texture& texture, int w, int h, Color tint);
  // The whole pixels the software path draws a texture into; false when none are on screen.
  bool SoftwareRect(const RectF& dst, SDL_Rect& out) const;
  void ReserveLayer(int w, int h);
  void WarmUpPrograms();
  void BlendFillSoftware(SDL_Surface* target, const RectF& dst, Color c);
  // The surface SDL's software renderer draws into (offscreen, or a window without a GPU), or null
  // when the drawing goes to the GPU.
  SDL_Surface* SoftwareTarget() const;

  SDL_Window* window_ = nullptr;
  SDL_Surface* surface_ = nullptr;
  bool softwareWindow_ = false;
  bool vsync_ = false;
  SDL_Renderer* renderer_ = nullptr;
  int w_ = 0, h_ = 0;
  long long frame_ = 0;
  struct Cached {
    SDL_Texture* texture;
    long long lastUsed;
  };
  std::unordered_map<std::uint64_t, Cached> cache_;
  struct SizeKey {
    std::uint64_t id;
    int w, h;
    std::uint32_t tint;
    bool operator==(const SizeKey&) const = default;
  };
  struct SizeKeyHash {
    std::size_t operator()(const SizeKey& k) const {
      return std::hash<std::uint64_t>()(k.id * 1000003u ^ (static_cast<std::uint64_t>(k.w) << 32) ^ k.h ^
                                        (static_cast<std::uint64_t>(k.tint) << 12));
    }
  };
  std::unordered_map<SizeKey, ScaledCopy, SizeKeyHash> scaled_;
  ScaledCopy passing_;  // a size seen once, drawn and not kept
  std::optional<SizeKey> passingKey_;
  // Sizes and tints seen once: an animated sprite shows a new one every frame, and keeping a copy
  // of each would only fill the cache. A copy is kept when one comes back.
  std::unordered_map<SizeKey, long long, SizeKeyHash> seen_;
  std::unordered_set<std::uint64_t> drawnTextures_;
  // The kept layer: rows of the software target's pixels.
  std::unique_ptr<std::uint32_t[]> layer_;
  int layerBufferW_ = 0, layerBufferH_ = 0;  // what layer_ holds room for
  int layerW_ = 0, layerH_ = 0;              // what was saved in it; zero before the first save
  std::uint32_t layerFormat_ = 0;
  long long copiesMade_ = 0;
  long long preparedBytes_ = 0;  // of the copies still waiting for their first draw
};

}  // namespace vorna
