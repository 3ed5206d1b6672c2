#pragma once

#include <memory>

#include "platform/backends/sdl/SdlRenderer.h"

namespace vorna {

// A headless renderer for runs that want no pictures: it draws nothing until something asks for
// pixels (a share card captures the screen), then it opens an offscreen surface and draws every
// frame from then on, starting with the one being read.
class OnDemandRenderer : public Renderer {
 public:
  OnDemandRenderer(int w, int h) : w_(w), h_(h) {}

  int width() const override { return w_; }
  int height() const override { return h_; }
  void Clear(Color c) override {
    if (real_) real_->Clear(c);
  }
  void DrawTexture(const Texture& t, const RectF& dst, Color tint) override {
    if (real_) real_->DrawTexture(t, dst, tint);
  }
  void FillRect(const RectF& dst, Color c) override {
    if (real_) real_->FillRect(dst, c);
  }
  void Keep(const Texture& t, const RectF& dst, Color tint) override {
    if (real_) real_->Keep(t, dst, tint);
  }
  void Prepare(const Texture& t, const RectF& dst, Color tint) override {
    if (real_) real_->Prepare(t, dst, tint);
  }
  void SetClip(std::optional<RectI> clip) override {
    if (real_) real_->SetClip(clip);
  }
  void Present() override {
    if (real_) real_->Present();
  }
  bool ReadPixels(const RectI& rect, ImageRGB& out) override { return real_ && real_->ReadPixels(rect, out); }
  bool DrawsPixels() const override { return real_ && real_->DrawsPixels(); }
  bool KeepsFrame() const override { return real_ != nullptr; }
  bool PreparePixels() override;
  bool Unseen() const override { return real_ == nullptr; }
  bool KeepsLayers() const override { return real_ && real_->KeepsLayers(); }
  bool SaveLayer() override { return real_ && real_->SaveLayer(); }
  bool RestoreLayer() override { return real_ && real_->RestoreLayer(); }
  bool drawing() const { return real_ != nullptr; }

 private:
  int w_, h_;
  std::unique_ptr<SdlRenderer> real_;
  bool failed_ = false;
};

}  // namespace vorna
