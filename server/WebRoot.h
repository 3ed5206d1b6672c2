#pragma once

#include <string>

#include "HttpFront.h"

namespace vorna::server {

// The static files of the game's browser build, served from one folder so that the page and the
// leaderboard share an origin. A request can only ever reach a regular file below the folder: names
// are decoded one path segment at a time, ".." and hidden names are refused rather than resolved, and
// every step is opened without following a symbolic link. Runs on a worker thread (it opens files).
class WebRoot {
 public:
  explicit WebRoot(std::string folder);

  // Throws std::runtime_error, naming the folder, when it cannot be served from.
  void Check() const;
  // Whether "/" has a page to show.
  bool HasIndex() const;

  // GET and HEAD: the file (precompressed when the client takes it and a variant lies beside it), a
  // 304 when the client's copy is current, a 301 from a folder's name to its index; 400 for a path that
  // cannot be decoded, 404 for anything else not servable, 405 for other methods on a file.
  HttpReply Serve(const HttpExchange& request) const;

 private:
  std::string _folder;
};

}  // namespace vorna::server
