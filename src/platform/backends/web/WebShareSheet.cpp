/*
 * Shares a picture by encoding it to a temporary PNG file, reading the bytes back and passing them
 * to JavaScript. The browser's share sheet is used when it accepts files; otherwise the picture is
 * offered as a download.
 */
#include "platform/backends/web/WebShareSheet.h"

#include <emscripten/emscripten.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/backends/sdl/SdlPng.h"
#include "platform/engine/Log.h"

namespace vorna {

namespace {

// clang-format off
EM_JS(int, vorna_share_png, (const unsigned char* png, int size, const char* text), {
  const bytes = HEAPU8.slice(png, png + size);
  const file = new File([bytes], "vornaline-score.png", {type: "image/png"});
  const message = UTF8ToString(text);
  const data = {files: [file], text: message};
  if (navigator.canShare && navigator.canShare(data)) {
    // The promise settles later, so 1 means the sheet was asked for, not that anything was sent.
    navigator.share(data).catch(() => {});  // the player may cancel: nothing to do
    return 1;
  }
  const link = document.createElement("a");
  link.href = URL.createObjectURL(file);
  link.download = file.name;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  return 2;
});
// clang-format on

}  // namespace

bool WebShareSheet::Share(const ImageRGB& image, std::string_view text) {
  const std::string path = "/tmp/vornaline-share.png";
  std::string error;
  if (!SdlSavePng(image, path, &error)) {
    Log::Error("WebShareSheet -> the picture could not be made: {0}", error);
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::vector<unsigned char> png((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
  std::remove(path.c_str());
  const std::string message(text);
  // JavaScript copies the bytes and the text during the call, so both buffers may go once it
  // returns.
  const int how = vorna_share_png(png.data(), static_cast<int>(png.size()), message.c_str());
  Log::Info("WebShareSheet -> {0}", how == 1 ? "shared through the browser" : "the picture is downloaded");
  return true;
}

}  // namespace vorna
