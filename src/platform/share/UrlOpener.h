#pragma once

#include <string_view>

namespace vorna {

// Opens a web address in the browser or the store. Whether it worked cannot be observed on every
// platform, so nothing is answered.
class UrlOpener {
 public:
  virtual ~UrlOpener();
  virtual void Open(std::string_view url) = 0;

  // The opener of this run (the program installs one; null until then).
  static UrlOpener* Current();
  static void SetCurrent(UrlOpener* opener);
};

}  // namespace vorna
