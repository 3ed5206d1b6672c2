#pragma once

#include <optional>
#include <string>

#include "platform/engine/Image.h"
#include "platform/engine/Math.h"

// Screen capture for sharing. It lives with the online services because saving a capture needs
// their data folder.
class SScreenCapture {
 public:
  SScreenCapture() = delete;

  // Copies a rectangle of the frame drawn so far into an RGB image (8 bits a channel) of the
  // rectangle's whole-pixel width and height, its corner at the image's origin; call it after
  // co_await vorna::EndOfFrame{} so that the frame is complete. `rect` is in screen pixels, origin
  // at the top-left. With isSavePng the picture is also written to "<data dir>/screenshot.png",
  // replacing an earlier one, and its path is logged. Nothing when the capture or the write
  // failed, with the reason in `error`; a failed write logs nothing.
  static std::optional<vorna::ImageRGB> CaptureScreenShot(vorna::RectF rect, bool isSavePng,
                                                          std::string* error = nullptr);
};
