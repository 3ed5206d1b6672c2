/*
 * Reads a rectangle of the current frame from the engine as an RGB image and, on request, saves it
 * as a PNG. The rectangle is first cut to whole pixels and checked, then the frame is read, and
 * only a picture of exactly the size asked for goes on to be written. Failures leave through one
 * helper, which passes on the reason if the caller wants it.
 */
#include "online/SScreenCapture.h"

#include <cmath>
#include <filesystem>

#include <fmt/format.h>

#include "online/OnlineServices.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/share/PngWriter.h"

namespace {

// A screen coordinate as a whole pixel, toward zero; false for what no screen can hold.
bool ToPixels(float value, int& out) {
  // The bound lies well below the largest 32-bit int, about 2.1e9, so the cast cannot overflow;
  // 12.9 becomes 12 and -0.5 becomes 0.
  if (!std::isfinite(value) || std::fabs(value) > 1.0e8f) return false;
  out = static_cast<int>(value);
  return true;
}

}  // namespace

std::optional<vorna::ImageRGB> SScreenCapture::CaptureScreenShot(vorna::RectF rect, bool isSavePng,
                                                                 std::string* error) {
  auto fail = [error](std::string why) -> std::optional<vorna::ImageRGB> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  vorna::Engine* engine = vorna::Engine::Current();
  if (!engine) return fail("no engine is running");
  vorna::RectI pixels;
  if (!ToPixels(rect.x, pixels.x) || !ToPixels(rect.y, pixels.y) || !ToPixels(rect.w, pixels.w) ||
      !ToPixels(rect.h, pixels.h))
    return fail("the rectangle lies outside any screen");
  // Checked after the cut to whole pixels, so a width of 0.9 counts as empty.
  if (pixels.w <= 0 || pixels.h <= 0)
    return fail(fmt::format("an empty rectangle of {0}x{1}", pixels.w, pixels.h));

  vorna::ImageRGB image;
  if (!engine->ReadFrame(pixels, image) || image.width != pixels.w || image.height != pixels.h)
    return fail("the renderer keeps no pixels to read");

  if (isSavePng) {
    OnlineServices* services = OnlineServices::Current();
    if (!services || services->dataDir().empty()) return fail("there is no data folder to save into");
    const std::filesystem::path path = services->dataDir() / "screenshot.png";
    std::string why;
    // A failed write gives up the picture too, although it was read.
    if (!vorna::PngWriter::Write(image, path, &why)) return fail(fmt::format("{0}: {1}", path.string(), why));
    vorna::Log::Debug("SUtil.CaptureScreenShot -> SavePath: {0}", path.string());
  }
  return image;
}
