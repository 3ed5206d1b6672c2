/*
 * Downloads font faces on demand and writes them into the font folder. Request starts a fetch and
 * returns at once; Done later stores the bytes and reports success or failure to the source
 * through Arrived.
 */
#include "platform/backends/web/WebFontSource.h"

#include <emscripten/fetch.h>

#include <cstring>
#include <fstream>
#include <utility>

#include "platform/engine/Log.h"

namespace vorna {

namespace {

struct Pending {
  WebFontSource* source;
  std::string name;
  std::string path;
};

void Done(emscripten_fetch_t* fetch, bool ok) {
  auto* pending = static_cast<Pending*>(fetch->userData);
  bool written = false;
  if (ok && fetch->status == 200 && fetch->numBytes > 0) {
    // The file closes at the end of this block, so its bytes are flushed before Arrived is told of
    // it.
    std::ofstream out(pending->path, std::ios::binary);
    out.write(fetch->data, static_cast<std::streamsize>(fetch->numBytes));
    written = static_cast<bool>(out);
  }
  pending->source->Arrived(pending->name, written);
  delete pending;
  emscripten_fetch_close(fetch);
}

}  // namespace

// The base is initialised before the members, so it receives the folder before the move empties
// it.
WebFontSource::WebFontSource(std::string folder, std::string baseUrl)
    : BundledFontSource(folder), folder_(std::move(folder)), baseUrl_(std::move(baseUrl)) {}

void WebFontSource::Request(const Face& face) {
  // The source lives as long as the page: a fetch that ends finds it.
  emscripten_fetch_attr_t attr;
  emscripten_fetch_attr_init(&attr);
  std::strcpy(attr.requestMethod, "GET");
  attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
  attr.userData = new Pending{this, face.name, folder_ + "/" + face.regular};
  attr.onsuccess = [](emscripten_fetch_t* f) { Done(f, true); };
  attr.onerror = [](emscripten_fetch_t* f) { Done(f, false); };
  emscripten_fetch(&attr, (baseUrl_ + face.regular).c_str());
}

}  // namespace vorna
