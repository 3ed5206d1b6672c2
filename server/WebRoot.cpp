#include "WebRoot.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

namespace vorna::server {

namespace {

const std::string kIndex = "index.html";

// The page runs its own scripts and compiles its own WebAssembly, reaches nothing but this origin and
// cannot be framed. Inline styles stay allowed so that the page may keep its styling in its markup.
constexpr const char* kPagePolicy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:; connect-src 'self'; worker-src 'self'; manifest-src 'self'; "
    "object-src 'none'; base-uri 'none'; frame-ancestors 'none'";

// The build's file names carry no content hash, so a script cached from one build must never meet the
// page of the next: every file is revalidated on each use, which costs a 304 when it has not changed.
constexpr const char* kCachePolicy = "no-cache";

struct FileType {
  std::string_view extension;
  std::string_view type;
  bool document = false;  // opened on its own it is a page and gets the page's policy
};

constexpr FileType kTypes[] = {
    {"html", "text/html; charset=utf-8", true},
    {"htm", "text/html; charset=utf-8", true},
    {"js", "text/javascript; charset=utf-8"},
    {"mjs", "text/javascript; charset=utf-8"},
    {"wasm", "application/wasm"},
    {"json", "application/json"},
    {"map", "application/json"},
    {"webmanifest", "application/manifest+json"},
    {"css", "text/css; charset=utf-8"},
    {"txt", "text/plain; charset=utf-8"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"webp", "image/webp"},
    {"gif", "image/gif"},
    // An SVG may hold script, which runs when the image is opened as a page.
    {"svg", "image/svg+xml", true},
    {"ico", "image/x-icon"},
    {"ttf", "font/ttf"},
    {"otf", "font/otf"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"ogg", "audio/ogg"},
    {"wav", "audio/wav"},
    {"mp3", "audio/mpeg"},
    {"data", "application/octet-stream"},
};

// Anything else is opaque bytes; with nosniff no browser renders it as a page.
constexpr FileType kOpaque = {"", "application/octet-stream"};

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return Lower(x) == Lower(y); });
}

const FileType& TypeOf(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return kOpaque;
  const std::string_view extension = name.substr(dot + 1);
  for (const FileType& type : kTypes) {
    if (EqualsIgnoringCase(extension, type.extension)) return type;
  }
  return kOpaque;
}

class Fd {
 public:
  explicit Fd(int fd = -1) : _fd(fd) {}
  Fd(Fd&& other) noexcept : _fd(std::exchange(other._fd, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      Close();
      _fd = std::exchange(other._fd, -1);
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Close(); }
  int Get() const { return _fd; }
  int Release() { return std::exchange(_fd, -1); }
  explicit operator bool() const { return _fd >= 0; }

 private:
  void Close() {
    if (_fd >= 0) ::close(_fd);
    _fd = -1;
  }
  int _fd;
};

// What a failed look-up tells the client: that nothing is there for it, whatever the reason (a link,
// no permission, a file where a folder should be), unless the server itself is short of resources.
int StatusFor(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case EACCES:
    case EPERM:
    case ENAMETOOLONG:
    case ENXIO:
    case ENODEV:
      return 404;
    case EMFILE:
    case ENFILE:
    case ENOMEM:
      return 503;
    default:
      return 500;
  }
}

HttpReply Error(int status) {
  HttpReply reply;
  reply.status = status;
  const char* message = status == 400   ? "bad path"
                        : status == 404 ? "not found"
                        : status == 503 ? "server busy"
                                        : "cannot read the file";
  reply.body = fmt::format(R"({{"Result":"Error","Error":"{0}"}})", message);
  return reply;
}

HttpReply NotAllowed() {
  HttpReply reply;
  reply.status = 405;
  reply.allow = "GET, HEAD";
  reply.body = R"({"Result":"Error","Error":"method not allowed"})";
  return reply;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A request path as the names it walks through.
struct Target {
  int refusal = 0;  // 400 or 404: the path names nothing that may be served
  std::vector<std::string> names;
  bool folder = false;  // ends in "/"
};

// Each segment is decoded on its own, so an encoded "/" can never become a separator, and ".." is
// refused instead of resolved: a browser removes dot segments before it sends a path, so one that
// arrives is an attempt on something outside the root. Hidden names (".git", ".env") never belong
// to a build; ".well-known" is the one that can.
Target Decode(std::string_view path) {
  Target target;
  if (path.empty() || path.front() != '/') {
    target.refusal = 404;
    return target;
  }
  target.folder = path.back() == '/';
  for (std::size_t begin = 1; begin <= path.size();) {
    const std::size_t end = std::min(path.find('/', begin), path.size());
    const std::string_view raw = path.substr(begin, end - begin);
    begin = end + 1;
    std::string name;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != '%') {
        name += raw[i];
        continue;
      }
      if (i + 2 >= raw.size()) {
        target.refusal = 400;
        return target;
      }
      const int hi = HexDigit(raw[i + 1]);
      const int lo = HexDigit(raw[i + 2]);
      if (hi < 0 || lo < 0) {
        target.refusal = 400;
        return target;
      }
      name += static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    if (name.find('\0') != std::string::npos) {
      target.refusal = 400;
      return target;
    }
    if (name.empty() || name == ".") continue;
    if (name.find('/') != std::string::npos || name == ".." ||
        (name.front() == '.' && name != ".well-known")) {
      target.refusal = 404;
      return target;
    }
    target.names.push_back(std::move(name));
  }
  return target;
}

// The path of a folder named by `names`, with its closing "/", percent-encoded so that the Location
// header says exactly that folder and never another host ("//host" is one to a browser).
std::string FolderPath(const std::vector<std::string>& names) {
  constexpr std::string_view kPlain = "-._~!$&'()*+,;=:@";
  std::string path;
  for (const std::string& name : names) {
    path += '/';
    for (const char c : name) {
      const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      if (alnum || kPlain.find(c) != std::string_view::npos) {
        path += c;
      } else {
        path += fmt::format("%{0:02X}", static_cast<unsigned char>(c));
      }
    }
  }
  return path + '/';
}

Fd OpenFolder(int dir, const std::string& name) {
  return Fd(::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

bool IsRegular(int dir, const std::string& name) {
  struct stat st {};
  return ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

struct Opened {
  Fd fd;
  struct stat st {};
};

// A regular file in `dir`, never through a link. Looked at before it is opened, so that a device is
// never opened at all; opened without blocking, so that a FIFO swapped in meanwhile does not wait for
// a writer; and looked at again through the descriptor, which is what will be read. 0 or the status.
int OpenRegular(int dir, const std::string& name, Opened& out) {
  if (!IsRegular(dir, name)) {
    struct stat st {};
    return ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ? StatusFor(errno) : 404;
  }
  Fd fd(::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return StatusFor(errno);
  if (::fstat(fd.Get(), &out.st) != 0 || !S_ISREG(out.st.st_mode)) return 404;
  out.fd = std::move(fd);
  return 0;
}

std::string_view Trim(std::string_view text) {
  const auto begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(" \t") + 1 - begin);
}

// Calls `each` with every element of a comma-separated header value, trimmed.
template <class Each>
void ForEachElement(std::string_view list, Each&& each) {
  while (!list.empty()) {
    const std::size_t comma = std::min(list.find(','), list.size());
    const std::string_view element = Trim(list.substr(0, comma));
    if (!element.empty()) each(element);
    list.remove_prefix(std::min(comma + 1, list.size()));
  }
}

// A qvalue in thousandths: "0" to "1" with at most three decimals. Anything else is -1.
int ParseWeight(std::string_view text) {
  if (text.empty() || (text[0] != '0' && text[0] != '1')) return -1;
  int thousandths = (text[0] - '0') * 1000;
  if (text.size() == 1) return thousandths;
  if (text[1] != '.' || text.size() > 5) return -1;
  int scale = 100;
  for (const char c : text.substr(2)) {
    if (c < '0' || c > '9') return -1;
    thousandths += (c - '0') * scale;
    scale /= 10;
  }
  return thousandths > 1000 ? -1 : thousandths;
}

// How much the client wants brotli and gzip, 0 to 1000. A weight that does not parse refuses its
// coding: a confused client gets the plain file, which every client can read.
struct Weights {
  int br = 0;
  int gzip = 0;
};

Weights ParseAcceptEncoding(std::string_view header) {
  std::optional<int> br, gzip, any;
  ForEachElement(header, [&](std::string_view element) {
    const std::size_t semicolon = std::min(element.find(';'), element.size());
    const std::string_view coding = Trim(element.substr(0, semicolon));
    int weight = 1000;
    std::string_view params = element.substr(std::min(semicolon + 1, element.size()));
    while (!params.empty()) {
      const std::size_t next = std::min(params.find(';'), params.size());
      const std::string_view param = Trim(params.substr(0, next));
      if (param.size() >= 2 && Lower(param[0]) == 'q' && param[1] == '=')
        weight = ParseWeight(param.substr(2));
      params.remove_prefix(std::min(next + 1, params.size()));
    }
    if (EqualsIgnoringCase(coding, "br")) {
      br = weight;
    } else if (EqualsIgnoringCase(coding, "gzip") || EqualsIgnoringCase(coding, "x-gzip")) {
      gzip = weight;
    } else if (coding == "*") {
      any = weight;
    }
  });
  return {std::max(0, br.value_or(any.value_or(0))), std::max(0, gzip.value_or(any.value_or(0)))};
}

constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Written and read by hand rather than through strftime and strptime, which follow the locale.
std::string HttpDate(std::time_t time) {
  std::tm tm{};
  gmtime_r(&time, &tm);
  return fmt::format("{0}, {1:02} {2} {3:04} {4:02}:{5:02}:{6:02} GMT", kDays[tm.tm_wday], tm.tm_mday,
                     kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

// The IMF-fixdate form ("Sun, 06 Nov 1994 08:49:37 GMT") that browsers send; any other text counts
// as no date, and the client gets the whole file.
std::optional<std::time_t> ParseHttpDate(std::string_view text) {
  if (text.size() != 29 || text.substr(3, 2) != ", " || text[7] != ' ' || text[11] != ' ' ||
      text[16] != ' ' || text[19] != ':' || text[22] != ':' || text.substr(25) != " GMT")
    return std::nullopt;
  const auto number = [&](std::size_t at, std::size_t digits) {
    int value = 0;
    for (std::size_t i = at; i < at + digits; ++i) {
      if (text[i] < '0' || text[i] > '9') return -1;
      value = value * 10 + (text[i] - '0');
    }
    return value;
  };
  std::tm tm{};
  tm.tm_mon = -1;
  for (int month = 0; month < 12; ++month) {
    if (text.substr(8, 3) == kMonths[month]) tm.tm_mon = month;
  }
  tm.tm_mday = number(5, 2);
  tm.tm_year = number(12, 4) - 1900;
  tm.tm_hour = number(17, 2);
  tm.tm_min = number(20, 2);
  tm.tm_sec = number(23, 2);
  if (tm.tm_mon < 0 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_year < 70 || tm.tm_hour < 0 ||
      tm.tm_hour > 23 || tm.tm_min < 0 || tm.tm_min > 59 || tm.tm_sec < 0 || tm.tm_sec > 60)
    return std::nullopt;
  return timegm(&tm);
}

// If-None-Match compares weakly: W/"x" matches "x", and "*" matches whatever is there.
bool MatchesTag(std::string_view header, std::string_view etag) {
  bool match = false;
  ForEachElement(header, [&](std::string_view element) {
    if (element.substr(0, 2) == "W/") element.remove_prefix(2);
    match = match || element == "*" || element == etag;
  });
  return match;
}

}  // namespace

WebRoot::WebRoot(std::string folder) : _folder(std::move(folder)) {}

void WebRoot::Check() const {
  const Fd dir(::open(_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir)
    throw std::runtime_error(fmt::format("cannot serve --web-root {0}: {1}", _folder, std::strerror(errno)));
}

bool WebRoot::HasIndex() const {
  const Fd dir(::open(_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return dir && IsRegular(dir.Get(), kIndex);
}

HttpReply WebRoot::Serve(const HttpExchange& request) const {
  const bool reading = request.method == "GET" || request.method == "HEAD";
  const Target target = Decode(request.path);
  if (target.refusal) return Error(target.refusal);

  // The root is opened by its name on every request (a deployment may swap a link to it); everything
  // below it is walked one folder at a time, never through a link.
  Fd dir(::open(_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return Error(StatusFor(errno));
  for (std::size_t i = 0; i + 1 < target.names.size(); ++i) {
    Fd next = OpenFolder(dir.Get(), target.names[i]);
    if (!next) return Error(StatusFor(errno));
    dir = std::move(next);
  }
  std::string name = kIndex;
  if (!target.names.empty()) {
    const std::string& last = target.names.back();
    struct stat st {};
    if (::fstatat(dir.Get(), last.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Error(StatusFor(errno));
    if (S_ISDIR(st.st_mode)) {
      Fd folder = OpenFolder(dir.Get(), last);
      if (!folder) return Error(StatusFor(errno));
      if (!IsRegular(folder.Get(), kIndex)) return Error(404);
      // The page's relative addresses must resolve inside its folder.
      if (!target.folder) {
        if (!reading) return NotAllowed();
        HttpReply moved;
        moved.status = 301;
        moved.contentType.clear();
        moved.headers = {{"Location", FolderPath(target.names)}};
        return moved;
      }
      dir = std::move(folder);
    } else if (target.folder) {
      return Error(404);
    } else {
      name = last;
    }
  }
  Opened file;
  if (const int status = OpenRegular(dir.Get(), name, file)) return Error(status);
  if (!reading) return NotAllowed();

  // A precompressed copy beside the file, in the order the client prefers (brotli on a tie). Whether
  // one exists at all decides Vary, also when the client gets the plain file.
  const Weights weights = ParseAcceptEncoding(request.acceptEncoding);
  struct Variant {
    const char* suffix;
    const char* coding;
    int weight;
  };
  Variant variants[] = {{".br", "br", weights.br}, {".gz", "gzip", weights.gzip}};
  if (variants[1].weight > variants[0].weight) std::swap(variants[0], variants[1]);
  const char* coding = nullptr;
  bool varies = false;
  for (const Variant& variant : variants) {
    Opened compressed;
    if (!coding && variant.weight > 0 && OpenRegular(dir.Get(), name + variant.suffix, compressed) == 0) {
      file = std::move(compressed);
      coding = variant.coding;
      varies = true;
    } else {
      varies = varies || IsRegular(dir.Get(), name + variant.suffix);
    }
  }

  // Each file that is sent has its own tag, so the plain file and its variants never stand for each
  // other in a cache.
  const std::uint64_t modifiedNs = static_cast<std::uint64_t>(file.st.st_mtim.tv_sec) * 1'000'000'000u +
                                   static_cast<std::uint64_t>(file.st.st_mtim.tv_nsec);
  const std::string etag = fmt::format("\"{0:x}-{1:x}{2}{3}\"", modifiedNs, file.st.st_size,
                                       coding ? "-" : "", coding ? coding : "");
  const std::time_t modified = file.st.st_mtim.tv_sec;
  HttpReply reply;
  reply.headers = {{"Cache-Control", kCachePolicy}, {"ETag", etag}, {"Last-Modified", HttpDate(modified)}};
  if (varies) reply.headers.emplace_back("Vary", "Accept-Encoding");

  // A tag decides alone when the client sends one; the date is for clients that keep none.
  bool current = false;
  if (!request.ifNoneMatch.empty()) {
    current = MatchesTag(request.ifNoneMatch, etag);
  } else if (const auto since = ParseHttpDate(request.ifModifiedSince)) {
    current = modified <= *since;
  }
  if (current) {
    reply.status = 304;
    reply.contentType.clear();
    return reply;
  }
  const FileType& type = TypeOf(name);
  reply.contentType = std::string(type.type);
  reply.headers.emplace_back("X-Content-Type-Options", "nosniff");
  if (type.document) reply.headers.emplace_back("Content-Security-Policy", kPagePolicy);
  if (coding) reply.headers.emplace_back("Content-Encoding", coding);
  reply.file = HttpFile(file.fd.Release(), static_cast<std::uint64_t>(file.st.st_size));
  return reply;
}

}  // namespace vorna::server
