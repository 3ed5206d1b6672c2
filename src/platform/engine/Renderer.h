#pragma once

#include <optional>

#include "platform/engine/Color.h"
#include "platform/engine/Image.h"
#include "platform/engine/Math.h"
#include "platform/engine/Texture.h"

namespace vorna {

// What the engine draws with. All coordinates are pixels, origin at the top-left of the screen.
class Renderer {
 public:
  virtual ~Renderer() = default;
  virtual int width() const = 0;
  virtual int height() const = 0;
  virtual void Clear(Color color) = 0;
  virtual void DrawTexture(const Texture& texture, const RectF& dst, Color tint) = 0;
  virtual void FillRect(const RectF& dst, Color color) = 0;
  // Limits drawing to a rectangle; nullopt draws everywhere again.
  virtual void SetClip(std::optional<RectI> clip) = 0;
  virtual void Present() = 0;
  // Reads a rectangle of the frame drawn so far. False when this renderer keeps no pixels.
  virtual bool ReadPixels(const RectI& rect, ImageRGB& out) = 0;
  // True when what is drawn ends up as pixels (false for the null renderer): text widgets only
  // rasterise their text for such a renderer.
  virtual bool DrawsPixels() const { return false; }
  // True when the last presented frame stays readable until the next one is drawn (an offscreen
  // surface). A window's back buffer is undefined after present.
  virtual bool KeepsFrame() const { return false; }
  // Called before pixels are read from a frame the engine did not send here. True when the
  // renderer only now starts keeping pixels: the frame is then recorded again, since widgets
  // decide what to draw from the renderer (text needs one that draws pixels).
  virtual bool PreparePixels() { return false; }
  // True while nothing drawn here could be seen or read (a headless screen nobody has asked for
  // pixels yet, PreparePixels being the way to ask): the engine then skips drawing altogether.
  virtual bool Unseen() const { return false; }
  // A texture stays on screen at `dst` without being drawn again this frame: whatever the renderer
  // keeps for drawing it there is kept as if it had been drawn.
  virtual void Keep(const Texture& texture, const RectF& dst, Color tint) {
    (void)texture;
    (void)dst;
    (void)tint;
  }
  // Makes now whatever drawing `texture` at `dst` with `tint` will need (its pixels, an upload, a
  // copy at that size) without drawing it, and keeps it until that draw: a frame that shows a
  // screen prepared this way draws it without making anything. Pixels are the same either way.
  virtual void Prepare(const Texture& texture, const RectF& dst, Color tint) {
    (void)texture;
    (void)dst;
    (void)tint;
  }
  // True when SaveLayer can keep a copy now.
  virtual bool KeepsLayers() const { return false; }
  // Keeps a copy of the pixels drawn so far in this frame, with no clip in force. False when this
  // renderer keeps no such copies.
  virtual bool SaveLayer() { return false; }
  // Puts the kept copy back over the whole frame. False when there is none or it no longer fits.
  virtual bool RestoreLayer() { return false; }
};

// Draws nothing, keeps nothing: for unit tests and benchmarks of the engine itself.
class NullRenderer : public Renderer {
 public:
  NullRenderer(int w, int h) : w_(w), h_(h) {}
  int width() const override { return w_; }
  int height() const override { return h_; }
  void Clear(Color) override {}
  void DrawTexture(const Texture&, const RectF&, Color) override { ++draws_; }
  void FillRect(const RectF&, Color) override { ++draws_; }
  void SetClip(std::optional<RectI>) override {}
  void Present() override { ++frames_; }
  bool ReadPixels(const RectI&, ImageRGB&) override { return false; }
  long long draws() const { return draws_; }
  // As a resized window would be.
  void Resize(int w, int h) {
    w_ = w;
    h_ = h;
  }
  long long frames() const { return frames_; }

 private:
  int w_, h_;
  long long draws_ = 0, frames_ = 0;
};

}  // namespace vorna
