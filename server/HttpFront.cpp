#include "HttpFront.h"

#include <linux/sockios.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <fmt/format.h>
#include <algorithm>
#include <array>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace vorna::server {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

using PlainStream = beast::tcp_stream;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

// After an error reply the client may still be sending the body we refused. Reading and dropping a
// little of it before closing keeps the kernel from answering with a reset that would destroy the
// reply before the client reads it.
constexpr auto kLingerTime = std::chrono::milliseconds(1000);
constexpr std::size_t kLingerBytes = 1024 * 1024;
constexpr auto kAcceptRetry = std::chrono::milliseconds(100);

// Written straight to a connection refused at accept; it never reaches a session.
constexpr std::string_view kBusyReply =
    "HTTP/1.1 503 Service Unavailable\r\n"
    "Content-Type: application/json\r\n"
    "Content-Length: 53\r\n"
    "Retry-After: 1\r\n"
    "Connection: close\r\n"
    "\r\n"
    R"({"Result":"Error","Error":"too many open connections"})";

std::string Text(beast::string_view text) {
  return std::string(text.data(), text.size());
}

HttpReply ErrorReply(int status, std::string_view message) {
  HttpReply reply;
  reply.status = status;
  reply.body = R"({"Result":"Error","Error":")" + std::string(message) + "\"}";
  return reply;
}

// Every value of a header the client may send on several lines, as one list.
std::string Joined(const http::fields& fields, http::field name) {
  std::string joined;
  for (auto [it, end] = fields.equal_range(name); it != end; ++it) {
    if (!joined.empty()) joined += ", ";
    joined.append(it->value().data(), it->value().size());
  }
  return joined;
}

// A reply body read from an open file as the connection takes it: a file costs one buffer of this size
// per connection that is sending it, however large the file is. One TLS record's worth.
constexpr std::size_t kFileChunk = 16 * 1024;

struct FileBody {
  using value_type = HttpFile;

  static std::uint64_t size(const value_type& file) { return file.Size(); }

  class writer {
   public:
    using const_buffers_type = net::const_buffer;

    template <bool isRequest, class Fields>
    writer(http::header<isRequest, Fields>&, value_type& file) : _file(file), _left(file.Size()) {}

    void init(beast::error_code& ec) { ec = {}; }

    boost::optional<std::pair<const_buffers_type, bool>> get(beast::error_code& ec) {
      ec = {};
      if (_left == 0) return boost::none;
      if (!_buffer) _buffer = std::make_unique<char[]>(kFileChunk);
      const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(_left, kFileChunk));
      ssize_t n = -1;
      do {
        n = ::pread(_file.Fd(), _buffer.get(), want, static_cast<off_t>(_offset));
      } while (n < 0 && errno == EINTR);
      if (n < 0) {
        ec.assign(errno, beast::system_category());
        return boost::none;
      }
      // Shorter than when it was opened: the length is promised already, so the connection ends.
      if (n == 0) {
        ec = http::error::short_read;
        return boost::none;
      }
      _offset += static_cast<std::uint64_t>(n);
      _left -= static_cast<std::uint64_t>(n);
      return {{const_buffers_type(_buffer.get(), static_cast<std::size_t>(n)), _left > 0}};
    }

   private:
    value_type& _file;
    std::uint64_t _left;
    std::uint64_t _offset = 0;
    std::unique_ptr<char[]> _buffer;
  };
};

// A dropped connection's line waits this long after the last one for the same address and reason; the
// next names how many there were meanwhile.
constexpr auto kDropLogEvery = std::chrono::seconds(60);
// Addresses remembered for that; past it, those not heard of for a whole period are forgotten.
constexpr std::size_t kDropLogAddresses = 10'000;

// Statuses whose replies never carry a body (nor, for 204, a length).
bool Bodiless(int status) {
  return status < 200 || status == 204 || status == 304;
}

}  // namespace

// Hides the stream type, so that plain and TLS sessions fit in one map and Stop can drain both
// alike.
class SessionBase {
 public:
  virtual ~SessionBase() = default;
  // Asks the connection to end as soon as it holds no request in flight; any thread.
  virtual void Drain() = 0;
};

const char* HttpDropName(HttpDrop drop) {
  switch (drop) {
    case HttpDrop::Handshake:
      return "handshake";
    case HttpDrop::Head:
      return "head";
    case HttpDrop::Body:
      return "body";
    case HttpDrop::Write:
      return "write";
    case HttpDrop::Idle:
      break;
  }
  return "idle";
}

struct HttpFront::Impl {
  HttpFrontLimits limits;
  Router router;
  AccessLog accessLog;
  std::function<void(const std::string&)> warn;

  std::array<std::atomic<std::uint64_t>, kHttpDropKinds> dropped{};
  std::atomic<std::uint64_t> refusedAtAccept = 0;
  struct DropNote {
    Clock::time_point logged;
    std::uint64_t unlogged = 0;
  };
  std::mutex dropMutex;
  std::unordered_map<std::string, DropNote> dropNotes;  // by reason and address

  // Guards the counters, the two maps and both flags below. `queued` is atomic instead, since
  // network threads and workers change it without the lock.
  std::mutex mutex;
  // Signalled when the server is ready, when it begins to stop and when a connection leaves; each
  // waiter checks its own condition.
  std::condition_variable changed;
  int open = 0;
  std::unordered_map<std::string, int> perAddress;
  // Weak, so the map keeps no session alive: the handlers of a session's pending operations own
  // it, and it is destroyed when the last of them is gone.
  std::unordered_map<std::uint64_t, std::weak_ptr<SessionBase>> sessions;
  std::uint64_t nextId = 1;
  bool stopping = false;
  bool ready = false;
  std::atomic<std::size_t> queued = 0;

  // Declared before the io_context: sessions destroyed while it shuts down still reach these.
  std::unique_ptr<net::ssl::context> tls;
  net::io_context io;
  // The acceptor and its retry timer share a strand, so accepting, retrying and closing never
  // overlap.
  tcp::acceptor acceptor{net::make_strand(io)};
  net::steady_timer acceptRetry{acceptor.get_executor()};
  // Declared last and so destroyed first: its tasks post replies to executors of `io`.
  net::thread_pool workers;

  Impl(HttpFrontLimits l, Router r, AccessLog a)
      : limits(l),
        router(std::move(r)),
        accessLog(std::move(a)),
        io(std::max(1, l.ioThreads)),
        workers(static_cast<std::size_t>(std::max(1, l.workerThreads))) {
    if (limits.maxQueuedRequests == 0) limits.maxQueuedRequests = 64 * std::max(1, l.workerThreads);
  }

  void Accept();
  void StartSession(tcp::socket socket);

  // Counts a new connection in, or says no when a limit is reached or the server is stopping.
  std::optional<std::uint64_t> Admit(const std::string& peer) {
    std::lock_guard lock(mutex);
    if (stopping || open >= limits.maxConnections) return std::nullopt;
    int& fromPeer = perAddress[peer];
    // Peers on the unlimited list escape the per-address cap but still count towards
    // maxConnections.
    const bool capped = std::find(limits.unlimitedPeers.begin(), limits.unlimitedPeers.end(), peer) ==
                        limits.unlimitedPeers.end();
    if (capped && fromPeer >= limits.maxConnectionsPerAddress) {
      // The lookup above may have just created this entry; a refused peer must not leave an empty
      // one behind.
      if (fromPeer == 0) perAddress.erase(peer);
      return std::nullopt;
    }
    ++fromPeer;
    ++open;
    return nextId++;
  }

  // Counts a connection let go at a deadline, and tells the log about it: at once for the first of an
  // address and reason, then at most once a period with the number since.
  void Dropped(HttpDrop drop, const std::string& peer) {
    ++dropped[static_cast<std::size_t>(drop)];
    if (drop == HttpDrop::Idle || !warn) return;
    const auto now = Clock::now();
    std::uint64_t count = 0;
    {
      std::lock_guard lock(dropMutex);
      if (dropNotes.size() >= kDropLogAddresses) {
        std::erase_if(dropNotes,
                      [now](const auto& note) { return now - note.second.logged >= kDropLogEvery; });
      }
      const std::string key = std::string(HttpDropName(drop)) + ' ' + peer;
      auto [it, fresh] = dropNotes.try_emplace(key);
      ++it->second.unlogged;
      if (!fresh && now - it->second.logged < kDropLogEvery) return;
      count = std::exchange(it->second.unlogged, 0);
      it->second.logged = now;
    }
    warn(fmt::format("dropped {0} connection{1} from {2} at the {3} deadline{4}", count,
                     count == 1 ? "" : "s", peer, HttpDropName(drop),
                     count == 1 ? "" : " in the last minute"));
  }

  // False when the server began stopping meanwhile: the caller drains the new session at once.
  bool Register(std::uint64_t id, std::weak_ptr<SessionBase> session) {
    // Stop sets `stopping` and collects the sessions under the same lock, so a new session is
    // either found by Stop or told about it here. None slips between.
    std::lock_guard lock(mutex);
    sessions.emplace(id, std::move(session));
    return !stopping;
  }

  // Gives back the slot taken by Admit. It runs from the session's destructor, on whichever thread
  // drops the last reference, and wakes Run, which may be waiting for `open` to reach zero.
  void Leave(std::uint64_t id, const std::string& peer) {
    {
      std::lock_guard lock(mutex);
      sessions.erase(id);
      --open;
      auto it = perAddress.find(peer);
      if (it != perAddress.end() && --it->second <= 0) perAddress.erase(it);
    }
    changed.notify_all();
  }
};

namespace {

template <class Stream>
constexpr bool kIsTls = std::is_same_v<Stream, TlsStream>;

template <class Stream>
class Session : public SessionBase, public std::enable_shared_from_this<Session<Stream>> {
 public:
  template <class... StreamArgs>
  Session(HttpFront::Impl& front, std::uint64_t id, std::string peer, StreamArgs&&... args)
      : _front(front), _id(id), _peer(std::move(peer)), _stream(std::forward<StreamArgs>(args)...) {
    // The buffer holds at most one head and one body that have arrived but are not parsed yet; a
    // chunk header without an end (the parser does not bound those) fails here instead of growing.
    _buffer.emplace(front.limits.headBytes + front.limits.bodyBytes + 16 * 1024);
  }

  ~Session() override { _front.Leave(_id, _peer); }

  // Called on the acceptor's strand: everything the connection does runs on its own.
  void Start() {
    // This cannot happen in the constructor: shared_from_this works only once a shared_ptr owns
    // the session.
    net::dispatch(_stream.get_executor(), [self = this->shared_from_this()] { self->Begin(); });
  }

  void Drain() override {
    net::post(_stream.get_executor(), [self = this->shared_from_this()] { self->DrainNow(); });
  }

 private:
  // Tells DrainNow whether closing would cut off a reply, and OnReadError which part of the
  // request failed.
  enum class Phase { Handshake, Idle, Head, Body, Working, Writing, Closing };

  void Begin() {
    _headDeadline = Clock::now() + _front.limits.headTimeout;
    if constexpr (kIsTls<Stream>) {
      _phase = Phase::Handshake;
      Lowest().expires_at(_headDeadline);
      _stream.async_handshake(net::ssl::stream_base::server,
                              [self = this->shared_from_this()](beast::error_code ec) {
                                // A failed handshake has nobody to answer.
                                if (ec == beast::error::timeout) self->Drop(HttpDrop::Handshake);
                                if (ec) return;
                                self->ReadHead();
                              });
    } else {
      ReadHead();
    }
  }

  beast::tcp_stream& Lowest() { return beast::get_lowest_layer(_stream); }

  void DrainNow() {
    // Write reads the flag to refuse keep-alive. If the reply is already on its way as keep-alive,
    // AwaitNextRequest closes after it.
    _draining = true;
    // A connection in the middle of a request finishes it and closes after the reply; any other
    // holds nothing worth waiting for.
    if (_phase != Phase::Working && _phase != Phase::Writing) Lowest().close();
  }

  void NewParser() {
    // A parser serves a single message, so every request needs a new one with its limits set
    // again.
    _parser.emplace();
    _parser->header_limit(static_cast<std::uint32_t>(_front.limits.headBytes));
    _parser->body_limit(_front.limits.bodyBytes);
  }

  // The first request of a connection: its head is due by the deadline set at accept.
  void ReadHead() {
    NewParser();
    _head = false;
    _phase = Phase::Head;
    Lowest().expires_at(_headDeadline);
    http::async_read_header(
        _stream, *_buffer, *_parser,
        [self = this->shared_from_this()](beast::error_code ec, std::size_t) { self->OnHead(ec); });
  }

  // A kept-alive connection may sit idle for a while; once a request begins its head is due soon.
  void AwaitNextRequest() {
    if (_draining) return Shutdown(false);
    if (_buffer->size() > 0) {  // pipelined: the next request is already here
      _headDeadline = Clock::now() + _front.limits.headTimeout;
      return ReadHead();
    }
    _phase = Phase::Idle;
    Lowest().expires_after(_front.limits.idleTimeout);
    _stream.async_read_some(_buffer->prepare(4096),
                            [self = this->shared_from_this()](beast::error_code ec, std::size_t n) {
                              if (ec == beast::error::timeout) self->Drop(HttpDrop::Idle);
                              if (ec) return;  // idle too long, or the client left
                              self->_buffer->commit(n);
                              self->_headDeadline = Clock::now() + self->_front.limits.headTimeout;
                              self->ReadHead();
                            });
  }

  void OnHead(beast::error_code ec) {
    if (ec) return OnReadError(ec);
    // The logged duration starts when the head is complete, so it includes the body but not the
    // wait for the head.
    _started = Clock::now();
    _phase = Phase::Body;
    // A request without a body is already complete and skips the body read.
    if (_parser->is_done()) return Dispatch();
    // One allowance for both the interim reply and the whole body.
    Lowest().expires_after(_front.limits.bodyTimeout);
    const auto& head = _parser->get();
    if (beast::iequals(head[http::field::expect], "100-continue")) {
      // Kept as a member because async_write needs the message alive until its handler runs;
      // `_response` is one for the same reason.
      _continue.emplace(http::status::continue_, head.version());
      http::async_write(_stream, *_continue,
                        [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                          if (ec) return;
                          self->ReadBody();
                        });
      return;
    }
    ReadBody();
  }

  void ReadBody() {
    http::async_read(_stream, *_buffer, *_parser,
                     [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                       if (ec) return self->OnReadError(ec);
                       self->Dispatch();
                     });
  }

  void Drop(HttpDrop drop) { _front.Dropped(drop, _peer); }

  void OnReadError(beast::error_code ec) {
    if (ec == beast::error::timeout) return Drop(_phase == Phase::Head ? HttpDrop::Head : HttpDrop::Body);
    if (_phase == Phase::Head) _started = Clock::now();
    const bool inHead = _phase == Phase::Head;
    if (ec == http::error::header_limit || (inHead && ec == http::error::buffer_overflow))
      return Refuse(431, "request head too large");
    if (ec == http::error::body_limit || ec == http::error::buffer_overflow)
      return Refuse(413, "request body too large");
    // The client left, went quiet past its deadline (the stream has closed the socket) or we are
    // stopping: nobody to answer.
    const bool malformed = ec.category() == beast::error_code(http::error::bad_version).category();
    if (!malformed || ec == http::error::end_of_stream || ec == http::error::partial_message) return;
    Refuse(400, "malformed request");
  }

  void Refuse(int status, std::string_view message) {
    // The start line is parsed before any limit or fault can stop the head, so a refused request keeps
    // its method and path whenever it got that far (a 413 on a declared length, a 431, a bad header).
    if (_parser) FillAccess(_parser->get());
    _keepAlive = false;
    _linger = true;
    Write(ErrorReply(status, message));
  }

  void FillAccess(const http::request<http::string_body>& head) {
    const auto method = head.method_string();
    _access.method.assign(method.data(), method.size());
    const auto raw = head.target();
    const std::string_view target(raw.data(), raw.size());
    _access.path = std::string(target.substr(0, target.find('?')));
    _head = head.method() == http::verb::head;
  }

  void Dispatch() {
    _phase = Phase::Working;
    auto& request = _parser->get();
    FillAccess(request);
    _keepAlive = request.keep_alive();
    _version = request.version();
    HttpExchange exchange{_peer,
                          _access.method,
                          _access.path,
                          Text(request[http::field::content_type]),
                          Text(request["X-Forwarded-For"]),
                          Joined(request, http::field::origin),
                          Joined(request, http::field::access_control_request_method),
                          Joined(request, http::field::accept_encoding),
                          Joined(request, http::field::if_none_match),
                          Joined(request, http::field::if_modified_since),
                          std::move(request.body())};
    HttpRouted routed = _front.router(exchange);
    if (auto* reply = std::get_if<HttpReply>(&routed)) return Write(std::move(*reply));
    if (_front.queued.fetch_add(1) >= _front.limits.maxQueuedRequests) {
      _front.queued.fetch_sub(1);
      HttpReply busy = ErrorReply(503, "server busy");
      busy.headers.emplace_back("Retry-After", "1");
      return Write(std::move(busy));
    }
    net::post(_front.workers, [self = this->shared_from_this(), exchange = std::move(exchange),
                               work = std::get<HttpWork>(std::move(routed))] {
      HttpReply reply;
      try {
        reply = work(exchange);
      } catch (const std::exception&) {
        reply = ErrorReply(500, "internal error");
      }
      self->_front.queued.fetch_sub(1);
      net::post(self->_stream.get_executor(),
                [self, reply = std::move(reply)]() mutable { self->Write(std::move(reply)); });
    });
  }

  void Write(HttpReply reply) {
    _phase = Phase::Writing;
    _closeAfter = !_keepAlive || _draining;
    // A HEAD reply states the length a GET would have carried and sends nothing after its head.
    const bool bodiless = _head || Bodiless(reply.status);
    const std::uint64_t length = reply.file.IsOpen() ? reply.file.Size() : reply.body.size();
    _access.status = reply.status;
    _access.bytes = bodiless ? 0 : length;
    if (reply.file.IsOpen() && !bodiless) {
      _fileResponse.emplace();
      Head(*_fileResponse, reply);
      _fileResponse->content_length(length);
      _fileResponse->body() = std::move(reply.file);
      _fileSerializer.emplace(*_fileResponse);
      _fileDeadline = Clock::now() + _front.limits.writeTimeout + std::chrono::seconds(length / FloorRate());
      LogAccess();
      return WriteFilePiece();
    }
    _response.emplace();
    Head(*_response, reply);
    if (!Bodiless(reply.status)) _response->content_length(length);
    if (!bodiless) _response->body() = std::move(reply.body);
    // Logged as the reply goes out, not once it has: a client that has its answer finds the line.
    LogAccess();
    Lowest().expires_after(_front.limits.writeTimeout);
    http::async_write(
        _stream, *_response,
        [self = this->shared_from_this()](beast::error_code ec, std::size_t) { self->OnWritten(ec); });
  }

  std::uint64_t FloorRate() const { return std::max<std::size_t>(1, _front.limits.minFileBytesPerSecond); }

  template <class Body>
  void Head(http::response<Body>& response, const HttpReply& reply) {
    response.result(static_cast<unsigned>(reply.status));
    response.version(_version);
    if (!reply.contentType.empty()) response.set(http::field::content_type, reply.contentType);
    if (!reply.allow.empty()) response.set(http::field::allow, reply.allow);
    for (const auto& [name, value] : reply.headers) response.insert(name, value);
    response.keep_alive(!_closeAfter);
  }

  // One piece at a time, so that the deadline can move with the client: each piece is due within the
  // write timeout once the kernel has passed on what it already holds for this client at the floor
  // rate (it can hold megabytes, and a piece only goes in once much of that has gone out), and the
  // whole file by its own deadline.
  void WriteFilePiece() {
    int queued = 0;
    if (::ioctl(Lowest().socket().native_handle(), SIOCOUTQ, &queued) != 0 || queued < 0) queued = 0;
    const auto drain = std::chrono::milliseconds(static_cast<std::uint64_t>(queued) * 1000 / FloorRate());
    Lowest().expires_at(std::min(Clock::now() + _front.limits.writeTimeout + drain, _fileDeadline));
    http::async_write_some(_stream, *_fileSerializer,
                           [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                             // Gone, too slow (the stream has closed) or the file shrank: nothing
                             // more can be said on this connection.
                             if (ec == beast::error::timeout) self->Drop(HttpDrop::Write);
                             if (ec) return;
                             if (!self->_fileSerializer->is_done()) return self->WriteFilePiece();
                             self->OnWritten({});
                           });
  }

  void LogAccess() {
    _access.peer = _peer;
    if (_access.method.empty()) _access.method = "-";
    if (_access.path.empty()) _access.path = "-";
    _access.milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - _started).count();
    if (_front.accessLog) _front.accessLog(_access);
    // Cleared so that the next request on this connection does not inherit the method or path.
    _access = {};
  }

  void OnWritten(beast::error_code ec) {
    if (ec == beast::error::timeout) Drop(HttpDrop::Write);
    if (ec) return;
    _fileSerializer.reset();
    _fileResponse.reset();
    _response.reset();
    if (_closeAfter) return Shutdown(_linger);
    AwaitNextRequest();
  }

  void Shutdown(bool linger) {
    _phase = Phase::Closing;
    // Bounds the whole closing stage, whether that is the TLS goodbye or the discarding of
    // leftover input.
    Lowest().expires_after(kLingerTime);
    if constexpr (kIsTls<Stream>) {
      (void)linger;
      _stream.async_shutdown(
          [self = this->shared_from_this()](beast::error_code) { self->Lowest().close(); });
    } else {
      beast::error_code ignored;
      // Only the sending side closes: the client sees the end of the reply while its remaining
      // bytes can still be read.
      Lowest().socket().shutdown(tcp::socket::shutdown_send, ignored);
      if (!linger) return Lowest().close();
      Discard();
    }
  }

  void Discard() {
    Lowest().async_read_some(net::buffer(_discard),
                             [self = this->shared_from_this()](beast::error_code ec, std::size_t n) {
                               self->_discarded += n;
                               // The deadline from Shutdown is not renewed per read, so lingering
                               // ends after one second or 1 MiB, whichever comes first.
                               if (ec || self->_discarded >= kLingerBytes) return self->Lowest().close();
                               self->Discard();
                             });
  }

  HttpFront::Impl& _front;
  std::uint64_t _id;
  std::string _peer;
  Stream _stream;
  std::optional<beast::flat_buffer> _buffer;
  std::optional<http::request_parser<http::string_body>> _parser;
  std::optional<http::response<http::empty_body>> _continue;
  std::optional<http::response<http::string_body>> _response;
  std::optional<http::response<FileBody>> _fileResponse;
  std::optional<http::response_serializer<FileBody>> _fileSerializer;
  Clock::time_point _fileDeadline;
  Phase _phase = Phase::Head;
  Clock::time_point _headDeadline;
  Clock::time_point _started = Clock::now();
  HttpAccess _access;
  unsigned _version = 11;
  bool _keepAlive = false;
  bool _head = false;  // the request is a HEAD
  bool _closeAfter = false;
  bool _draining = false;
  bool _linger = false;
  std::array<char, 4096> _discard{};
  std::size_t _discarded = 0;
};

}  // namespace

void HttpFront::Impl::Accept() {
  // Each accepted socket gets a new strand, which becomes the executor of its session. The handler
  // starts the next accept itself, so one is pending at a time.
  acceptor.async_accept(net::make_strand(io), [this](beast::error_code ec, tcp::socket socket) {
    if (!acceptor.is_open()) return;
    if (ec) {
      // Out of descriptors or memory: wait a little instead of spinning; the kernel keeps the queue.
      acceptRetry.expires_after(kAcceptRetry);
      acceptRetry.async_wait([this](beast::error_code waitError) {
        // Stop cancels the timer, which arrives here as an error and ends the accept loop.
        if (!waitError) Accept();
      });
      return;
    }
    StartSession(std::move(socket));
    Accept();
  });
}

void HttpFront::Impl::StartSession(tcp::socket socket) {
  beast::error_code ec;
  const auto remote = socket.remote_endpoint(ec);
  if (ec) return;
  std::string peer = remote.address().to_string();
  const auto id = Admit(peer);
  if (!id) {
    ++refusedAtAccept;
    socket.non_blocking(true, ec);
    socket.write_some(net::buffer(kBusyReply), ec);
    socket.shutdown(tcp::socket::shutdown_both, ec);
    socket.close(ec);
    return;
  }
  socket.set_option(tcp::no_delay(true), ec);
  std::shared_ptr<SessionBase> session;
  bool live = false;
  if (tls) {
    auto s = std::make_shared<Session<TlsStream>>(*this, *id, std::move(peer), std::move(socket), *tls);
    live = Register(*id, s);
    s->Start();
    session = s;
  } else {
    auto s = std::make_shared<Session<PlainStream>>(*this, *id, std::move(peer), std::move(socket));
    live = Register(*id, s);
    s->Start();
    session = s;
  }
  if (!live) session->Drain();
}

HttpFront::HttpFront(HttpFrontLimits limits, Router router, AccessLog accessLog)
    : _impl(std::make_unique<Impl>(limits, std::move(router), std::move(accessLog))) {}

// Run must have returned by now, since it works on `_impl`. The join covers a front that was never
// run; after Run it has nothing left to wait for.
HttpFront::~HttpFront() {
  Stop();
  _impl->workers.join();
}

void HttpFront::SetWarningLog(std::function<void(const std::string&)> warn) {
  _impl->warn = std::move(warn);
}

HttpFrontCounts HttpFront::Counts() const {
  HttpFrontCounts counts;
  {
    std::lock_guard lock(_impl->mutex);
    counts.open = _impl->open;
  }
  for (std::size_t i = 0; i < kHttpDropKinds; ++i) counts.dropped[i] = _impl->dropped[i].load();
  counts.refusedAtAccept = _impl->refusedAtAccept.load();
  return counts;
}

namespace {

// What OpenSSL has to say about the last failure, its queue emptied: the reasons in the order they were
// raised ("No such file or directory", "no start line").
std::string OpenSslReason() {
  std::string reasons;
  while (const unsigned long code = ERR_get_error()) {
    // A failed system call (a missing or unreadable file) carries its errno as the reason.
    const char* reason =
        ERR_SYSTEM_ERROR(code) ? std::strerror(ERR_GET_REASON(code)) : ERR_reason_error_string(code);
    const std::string text = reason ? reason : fmt::format("error {0:#x}", code);
    if (reasons.find(text) != std::string::npos) continue;
    if (!reasons.empty()) reasons += ": ";
    reasons += text;
  }
  return reasons.empty() ? "unknown error" : reasons;
}

}  // namespace

void HttpFront::UseTls(const std::string& certChainFile, const std::string& privateKeyFile) {
  auto context = std::make_unique<net::ssl::context>(net::ssl::context::tls_server);
  context->set_options(net::ssl::context::default_workarounds | net::ssl::context::no_sslv2 |
                       net::ssl::context::no_sslv3 | net::ssl::context::no_tlsv1 |
                       net::ssl::context::no_tlsv1_1 | net::ssl::context::single_dh_use);
  SSL_CTX* native = context->native_handle();
  SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION);
  ERR_clear_error();
  // Loaded by OpenSSL itself rather than through Asio, whose error names neither the file nor the cause.
  if (SSL_CTX_use_certificate_chain_file(native, certChainFile.c_str()) != 1)
    throw std::runtime_error(
        fmt::format("cannot load the TLS certificate {0}: {1}", certChainFile, OpenSslReason()));
  if (SSL_CTX_use_PrivateKey_file(native, privateKeyFile.c_str(), SSL_FILETYPE_PEM) != 1)
    throw std::runtime_error(
        fmt::format("cannot load the TLS private key {0}: {1}", privateKeyFile, OpenSslReason()));
  if (SSL_CTX_check_private_key(native) != 1) {
    throw std::runtime_error(fmt::format("the TLS private key {0} does not match the certificate {1}: {2}",
                                         privateKeyFile, certChainFile, OpenSslReason()));
  }
  _impl->tls = std::move(context);
}

// Returns the port in use, which matters for port 0, where the system picks one, or -1 on failure.
// Only the first resolved address is tried.
int HttpFront::Bind(const std::string& host, int port) {
  beast::error_code ec;
  tcp::resolver resolver(_impl->io);
  const auto endpoints = resolver.resolve(host, std::to_string(port), tcp::resolver::passive, ec);
  if (ec || endpoints.empty()) return -1;
  const tcp::endpoint endpoint = *endpoints.begin();
  auto& acceptor = _impl->acceptor;
  acceptor.open(endpoint.protocol(), ec);
  if (ec) return -1;
  acceptor.set_option(net::socket_base::reuse_address(true), ec);
  acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(_impl->limits.backlog, ec);
  if (ec) {
    acceptor.close(ec);
    return -1;
  }
  return acceptor.local_endpoint().port();
}

// True once stopped, also when Stop came first; false when no successful Bind preceded it.
bool HttpFront::Run() {
  Impl& impl = *_impl;
  {
    std::lock_guard lock(impl.mutex);
    if (impl.stopping) return true;
    if (!impl.acceptor.is_open()) return false;
  }
  net::post(impl.acceptor.get_executor(), [&impl] { impl.Accept(); });
  // Keeps the network threads alive between the acceptor closing and the last session ending.
  auto guard = net::make_work_guard(impl.io);
  std::vector<std::thread> threads;
  for (int i = 0; i < std::max(1, impl.limits.ioThreads); ++i)
    threads.emplace_back([&impl] { impl.io.run(); });
  {
    std::unique_lock lock(impl.mutex);
    impl.ready = true;
    impl.changed.notify_all();
    impl.changed.wait(lock, [&impl] { return impl.stopping; });
    // Ends early when the last session leaves, otherwise after stopGrace.
    impl.changed.wait_for(lock, impl.limits.stopGrace, [&impl] { return impl.open == 0; });
  }
  guard.reset();
  // Whatever is still open now is a client that would not finish: it does not delay the exit.
  impl.io.stop();
  for (auto& thread : threads) thread.join();
  // Waits for handlers already handed to the pool. Their replies go to a stopped io_context and
  // are not sent.
  impl.workers.join();
  return true;
}

void HttpFront::Stop() {
  Impl& impl = *_impl;
  // Declared outside the lock on purpose: releasing the last reference to a session runs Leave,
  // which takes the same mutex and would deadlock inside the block.
  std::vector<std::shared_ptr<SessionBase>> live;
  {
    std::lock_guard lock(impl.mutex);
    if (impl.stopping) return;
    impl.stopping = true;
    for (auto& [id, weak] : impl.sessions) {
      if (auto session = weak.lock()) live.push_back(std::move(session));
    }
  }
  impl.changed.notify_all();
  // Closing is posted because the acceptor belongs to its strand, where an accept may be
  // completing right now.
  net::post(impl.acceptor.get_executor(), [&impl] {
    beast::error_code ignored;
    impl.acceptor.close(ignored);
    impl.acceptRetry.cancel();
  });
  for (auto& session : live) session->Drain();
}

void HttpFront::WaitUntilReady() {
  std::unique_lock lock(_impl->mutex);
  // Stopping also ends the wait, so a caller is not left hanging when Stop comes before Run.
  _impl->changed.wait(lock, [this] { return _impl->ready || _impl->stopping; });
}

}  // namespace vorna::server
