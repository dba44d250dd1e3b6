// The game's Socket.IO client: Engine.IO 4 over a Boost.Beast WebSocket (ws, or wss through OpenSSL
// with the system's certificate store), on a network thread of its own.
//
// Everything about a connection lives on the network thread: the client's public calls post work to
// it, and the main thread only ever sees the event queue of SocketIoClient (handed out by Pump()).
//
// How a connection goes:
//   resolve, TCP connect, (TLS handshake), WebSocket handshake  -> "open" (network thread)
//   server's "0{...}" handshake: the client sends "40"         -> "open" again
//   server's "40{...}" answer: events sent since the WebSocket opened go out, in order -> "connect"
// The server pings ("2") every pingInterval and the client answers "3"; a server that has not pinged
// for pingInterval + pingTimeout is gone: the socket is closed, "disconnect" raised and, while a
// connection is wanted, a new one started (at once, then backing off with jitter up to 5 s).
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <mutex>
#include <deque>
#include <memory>
#include <optional>
#include <random>
#include <thread>

#include "platform/log.h"
#include "platform/socketio.h"
#include "platform/socketio_packets.h"

namespace vn {
namespace {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;
using Ms = std::chrono::milliseconds;

// Until the handshake names its own rhythm, a server that says nothing for this long is gone.
constexpr Ms kHandshakeWait{20000};
constexpr auto kConnectTimeout = std::chrono::seconds(10);
// A clean close that the server does not answer in this time is cut.
constexpr Ms kCloseWait{2000};
// Frames are read in pieces of this size, so an oversized one is skipped without being kept whole.
constexpr size_t kReadPiece = 64 * 1024;
// Beyond this a message is not skipped but ends the connection (a server streaming one endless frame).
constexpr size_t kMessageHardLimit = 256u * 1024 * 1024;
constexpr Ms kBackoffFirst{250};
constexpr Ms kBackoffMax{5000};

class BeastSocketIo;

// One connection attempt and, once up, the connection. The transport half (templated on the stream
// type) is below; this half reads Engine.IO/Socket.IO packets and tells the client what happened.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(BeastSocketIo& owner, net::io_context& io, sio::Url url)
      : owner_(owner), io_(io), url_(std::move(url)), watchdog_(io) {}
  virtual ~Session() = default;

  virtual void Run() = 0;
  virtual void SendText(std::string text) = 0;
  // Ends the connection: a WebSocket close (bounded by kCloseWait), or at once when `clean` is false.
  void Shutdown(bool clean) {
    done_ = true;
    watchdog_.cancel();
    CloseTransport(clean);
  }

  bool wsOpen() const { return wsOpen_; }

 protected:
  // Transport events, on the network thread.
  void WsOpened();
  void OnText(std::string_view frame);
  void OnBinary();
  void OnOversized(size_t size);
  void Fail(const std::string& why);
  size_t maxPayload() const { return handshake_.maxPayload; }

  void ArmWatchdog(Ms wait);
  virtual void CloseTransport(bool clean) = 0;

  BeastSocketIo& owner_;
  net::io_context& io_;
  sio::Url url_;
  bool done_ = false;

 private:
  net::steady_timer watchdog_;
  sio::Handshake handshake_;
  bool wsOpen_ = false;
  bool handshakeSeen_ = false;
};

class BeastSocketIo final : public SocketIoClient {
 public:
  BeastSocketIo() : work_(net::make_work_guard(io_)), reconnect_(io_) {
    rng_.seed(std::random_device{}());
    AttachToEngine();
    thread_ = std::thread([this] {
      for (;;) {
        try {
          io_.run();
          return;
        } catch (const std::exception& e) {
          log::Error("socket: network thread: {}", e.what());
        }
      }
    });
  }

  ~BeastSocketIo() override {
    DetachFromEngine();
    net::post(io_, [this] {
      wanted_ = false;
      reconnect_.cancel();
      if (session_) session_->Shutdown(false);
      session_.reset();
      for (auto& w : closing_)
        if (auto s = w.lock()) s->Shutdown(false);
      closing_.clear();
      pending_.clear();
    });
    work_.reset();
    thread_.join();
  }

  void Connect(const std::string& url) override {
    net::post(io_, [this, url] {
      wanted_ = true;
      url_ = url;
      if (auto u = sio::ParseUrl(url)) {
        std::lock_guard lock(hostMu_);
        host_ = u->host;
      }
      failures_ = 0;
      reconnect_.cancel();
      DropSession(false);
      Start();
    });
  }

  void Close() override {
    open_ = false;
    net::post(io_, [this] {
      const bool had = wanted_ || session_;
      wanted_ = false;
      reconnect_.cancel();
      pending_.clear();
      DropSession(true);
      if (had) Queue("close", nullptr);
    });
  }

  bool IsOpen() const override { return open_; }

  std::string peer() override {
    std::lock_guard lock(hostMu_);
    return host_;
  }

  void Emit(std::string_view event, const nlohmann::ordered_json& payload) override {
    Send(sio::EventFrame(event, &payload));
  }
  void Emit(std::string_view event) override { Send(sio::EventFrame(event, nullptr)); }

  // From the session, on the network thread. Calls from a session that is no longer the current one
  // (replaced or closed) are ignored.
  // Made at the first wss connection: loading the system's certificate store costs milliseconds that
  // plain ws clients (the server probes) need not pay. Peers are always verified, and their name
  // checked per session.
  ssl::context& tls() {
    if (!ssl_) {
      ssl_.emplace(ssl::context::tls_client);
      ssl_->set_default_verify_paths();
      ssl_->set_verify_mode(ssl::verify_peer);
      SSL_CTX_set_min_proto_version(ssl_->native_handle(), TLS1_2_VERSION);
    }
    return *ssl_;
  }

  void SessionWsOpened(Session* s) {
    if (s != session_.get()) return;
    RaiseOpen();
  }

  void SessionHandshake(Session* s) {
    if (s != session_.get()) return;
    RaiseOpen();
  }

  void SessionReady(Session* s) {
    if (s != session_.get()) return;
    failures_ = 0;
    ready_ = true;
    open_ = true;
    Queue("connect", nullptr);
    std::deque<std::string> pending;
    pending.swap(pending_);
    for (auto& frame : pending) s->SendText(std::move(frame));
  }

  // An event frame, read on the main thread when Pump() hands it out.
  void SessionEventFrame(Session* s, std::string frame) {
    if (s != session_.get()) return;
    QueueFrame(std::move(frame));
  }

  void SessionDown(Session* s, const std::string& why) {
    if (s != session_.get()) return;
    const bool wasOpen = s->wsOpen();
    open_ = false;
    ready_ = false;
    pending_.clear();
    // The session is kept alive by its own pending handlers; the client lets go of it here.
    session_.reset();
    if (wasOpen) {
      log::Warning("socket: connection to {} lost: {}", url_, why);
      Queue("disconnect", nullptr);
    } else {
      log::Warning("socket: cannot connect to {}: {}", url_, why);
      Queue("error", nlohmann::ordered_json{{"message", why}});
    }
    if (wanted_) ScheduleReconnect();
  }

 private:
  void Send(std::string frame) {
    net::post(io_, [this, frame = std::move(frame)]() mutable {
      if (!session_ || !session_->wsOpen()) return;  // down: the event is lost
      if (ready_)
        session_->SendText(std::move(frame));
      else
        pending_.push_back(std::move(frame));  // sent once the server has answered the namespace connect
    });
  }

  void Start();

  void DropSession(bool clean) {
    open_ = false;
    ready_ = false;
    pending_.clear();
    if (!session_) return;
    auto s = std::move(session_);
    s->Shutdown(clean);
    if (clean) {
      std::erase_if(closing_, [](const std::weak_ptr<Session>& w) { return w.expired(); });
      closing_.push_back(s);
    }
  }

  // The first retry goes at once; later ones wait a doubling time up to kBackoffMax, each drawn
  // between half and all of it so that many clients of one restarted server do not come back as one.
  void ScheduleReconnect() {
    Ms wait{0};
    if (failures_ > 0) {
      const int shift = std::min(failures_ - 1, 10);
      const Ms cap = std::min<Ms>(kBackoffFirst * (1 << shift), kBackoffMax);
      std::uniform_int_distribution<long> pick(cap.count() / 2, cap.count());
      wait = Ms(pick(rng_));
    }
    ++failures_;
    reconnect_.expires_after(wait);
    reconnect_.async_wait([this](beast::error_code ec) {
      if (ec || !wanted_ || session_) return;
      Start();
    });
  }

  net::io_context io_;
  std::optional<ssl::context> ssl_;  // network thread
  net::executor_work_guard<net::io_context::executor_type> work_;
  net::steady_timer reconnect_;
  std::thread thread_;
  std::atomic<bool> open_{false};
  std::mutex hostMu_;
  std::string host_;  // for the log of frames dropped on the main thread

  // Network thread only.
  std::string url_;
  bool wanted_ = false;
  bool ready_ = false;
  int failures_ = 0;
  std::shared_ptr<Session> session_;
  std::vector<std::weak_ptr<Session>> closing_;  // closed cleanly, waiting for the server's close
  std::deque<std::string> pending_;
  std::minstd_rand rng_;
};

// ---- protocol half of the session ----

void Session::ArmWatchdog(Ms wait) {
  watchdog_.expires_after(wait);
  watchdog_.async_wait([self = weak_from_this(), wait](beast::error_code ec) {
    auto s = self.lock();
    if (ec || !s || s->done_) return;
    s->Fail("no ping from the server in " + std::to_string(wait.count()) + " ms");
  });
}

void Session::WsOpened() {
  wsOpen_ = true;
  ArmWatchdog(kHandshakeWait);
  owner_.SessionWsOpened(this);
}

void Session::Fail(const std::string& why) {
  if (done_) return;
  Shutdown(false);
  owner_.SessionDown(this, why);
}

void Session::OnBinary() { log::Error("socket: dropped a binary frame from {}", url_.host); }

void Session::OnOversized(size_t size) {
  log::Error("socket: dropped a frame of {} bytes from {} (the server allows {})", size, url_.host, maxPayload());
}

void Session::OnText(std::string_view frame) {
  using Kind = sio::Incoming::Kind;
  // Events are the bulk of the traffic: read on the main thread that handles them, in order.
  if (frame.starts_with("42")) {
    owner_.SessionEventFrame(this, std::string(frame));
    return;
  }
  sio::Incoming in = sio::ReadFrame(frame);
  switch (in.kind) {
    case Kind::Handshake:
      if (handshakeSeen_) {
        log::Error("socket: dropped a second handshake from {}", url_.host);
        return;
      }
      handshakeSeen_ = true;
      handshake_ = in.handshake;
      ArmWatchdog(Ms(handshake_.pingIntervalMs + handshake_.pingTimeoutMs));
      SendText(std::string(sio::kConnectFrame));
      owner_.SessionHandshake(this);
      return;
    case Kind::Ping:
      if (!handshakeSeen_) return;
      ArmWatchdog(Ms(handshake_.pingIntervalMs + handshake_.pingTimeoutMs));
      SendText(sio::PongFrame(in.pingData));
      return;
    case Kind::Pong:
    case Kind::Noop:
    case Kind::Ack:
      return;
    case Kind::Close:
      Fail("the server closed the connection");
      return;
    case Kind::Disconnected:
      Fail("the server left the namespace");
      return;
    case Kind::ConnectError:
      Fail("the server refused the namespace: " + (in.payload.is_null() ? std::string("-") : in.payload.dump()));
      return;
    case Kind::Connected:
      owner_.SessionReady(this);
      return;
    case Kind::Event:  // an event with an ack id ("4217[...]")
      owner_.SessionEventFrame(this, std::string(frame));
      return;
    case Kind::Invalid:
      log::Error("socket: dropped a packet from {}: {} ({})", url_.host, in.error,
                 frame.substr(0, std::min<size_t>(frame.size(), 40)));
      return;
  }
}

// ---- transport half ----

// Stream is websocket::stream<beast::tcp_stream> or websocket::stream<beast::ssl_stream<beast::tcp_stream>>.
template <class Stream>
class WsSession final : public Session {
 public:
  static constexpr bool kTls = !std::is_same_v<Stream, websocket::stream<beast::tcp_stream>>;

  WsSession(BeastSocketIo& owner, net::io_context& io, sio::Url url)
      : Session(owner, io, std::move(url)), resolver_(io), ws_(MakeStream(owner, io)), closeTimer_(io) {}

  void Run() override {
    resolver_.async_resolve(url_.host, url_.port, [self = Self()](beast::error_code ec, tcp::resolver::results_type r) {
      if (self->done_) return;
      if (ec) return self->Fail("resolve: " + ec.message());
      self->OnResolved(r);
    });
  }

  void SendText(std::string text) override {
    if (done_) return;
    writes_.push_back(std::move(text));
    if (writes_.size() == 1) WriteNext();
  }

  void CloseTransport(bool clean) override {
    resolver_.cancel();
    if (!clean || !wsOpen() || closing_) {
      beast::error_code ec;
      beast::get_lowest_layer(ws_).socket().close(ec);
      closeTimer_.cancel();
      return;
    }
    closing_ = true;
    closeTimer_.expires_after(kCloseWait);
    closeTimer_.async_wait([self = Self()](beast::error_code ec) {
      if (ec) return;
      beast::error_code ignored;
      beast::get_lowest_layer(self->ws_).socket().close(ignored);
    });
    ws_.async_close(websocket::close_code::normal, [self = Self()](beast::error_code) {
      self->closeTimer_.cancel();
      beast::error_code ignored;
      beast::get_lowest_layer(self->ws_).socket().close(ignored);
    });
  }

 private:
  std::shared_ptr<WsSession> Self() { return std::static_pointer_cast<WsSession>(shared_from_this()); }

  static Stream MakeStream(BeastSocketIo& owner, net::io_context& io) {
    if constexpr (kTls)
      return Stream(io, owner.tls());
    else
      return Stream(io);
  }

  void OnResolved(const tcp::resolver::results_type& results) {
    beast::get_lowest_layer(ws_).expires_after(kConnectTimeout);
    beast::get_lowest_layer(ws_).async_connect(results, [self = Self()](beast::error_code ec, const tcp::endpoint&) {
      if (self->done_) return;
      if (ec) return self->Fail("connect: " + ec.message());
      if constexpr (kTls)
        self->TlsHandshake();
      else
        self->WsHandshake();
    });
  }

  void TlsHandshake() {
    if constexpr (kTls) {
      SSL* ssl = ws_.next_layer().native_handle();
      beast::error_code addrEc;
      net::ip::make_address(url_.host, addrEc);
      const bool isIp = !addrEc;
      // Server name indication carries names only, never addresses.
      if (!isIp && !SSL_set_tlsext_host_name(ssl, url_.host.c_str())) return Fail("TLS: cannot set the server name");
      // The certificate must name the host we dialled: its DNS name, or its address for a literal IP.
      X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
      X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
      const int ok = isIp ? X509_VERIFY_PARAM_set1_ip_asc(param, url_.host.c_str())
                          : X509_VERIFY_PARAM_set1_host(param, url_.host.c_str(), url_.host.size());
      if (!ok) return Fail("TLS: cannot set the host name check");
      ws_.next_layer().async_handshake(ssl::stream_base::client, [self = Self()](beast::error_code ec) {
        if (self->done_) return;
        if (ec) return self->Fail("TLS: " + ec.message());
        self->WsHandshake();
      });
    }
  }

  void WsHandshake() {
    // From here the WebSocket's own timeout covers the handshake; the ping check covers the rest.
    beast::get_lowest_layer(ws_).expires_never();
    websocket::stream_base::timeout t{};
    t.handshake_timeout = std::chrono::seconds(10);
    t.idle_timeout = websocket::stream_base::none();
    t.keep_alive_pings = false;
    ws_.set_option(t);
    ws_.set_option(websocket::stream_base::decorator(
        [](websocket::request_type& req) { req.set(beast::http::field::user_agent, "velonaut"); }));
    ws_.read_message_max(kMessageHardLimit);
    ws_.auto_fragment(false);
    ws_.text(true);
    const bool defaultPort = url_.port == (kTls ? "443" : "80");
    const bool v6 = url_.host.find(':') != std::string::npos;
    std::string host = v6 ? "[" + url_.host + "]" : url_.host;
    if (!defaultPort) host += ":" + url_.port;
    ws_.async_handshake(host, url_.target, [self = Self()](beast::error_code ec) {
      if (self->done_) return;
      if (ec) return self->Fail("WebSocket handshake: " + ec.message());
      self->WsOpened();
      if (self->done_) return;
      self->ReadNext();
    });
  }

  void ReadNext() {
    ws_.async_read_some(buffer_, kReadPiece, [self = Self()](beast::error_code ec, size_t n) {
      if (self->done_) return;
      if (ec) {
        if (ec == websocket::error::closed) return self->Fail("the server closed the WebSocket");
        return self->Fail("read: " + ec.message());
      }
      self->OnRead(n);
    });
  }

  void OnRead(size_t n) {
    messageSize_ += n;
    if (messageSize_ > maxPayload()) {
      skipping_ = true;
      buffer_.clear();
    }
    if (!ws_.is_message_done()) return ReadNext();
    const size_t size = messageSize_;
    messageSize_ = 0;
    if (skipping_) {
      skipping_ = false;
      OnOversized(size);
    } else if (ws_.got_binary()) {
      OnBinary();
    } else {
      const auto data = buffer_.cdata();
      OnText(std::string_view(static_cast<const char*>(data.data()), data.size()));
    }
    buffer_.clear();
    if (!done_) ReadNext();
  }

  void WriteNext() {
    ws_.async_write(net::buffer(writes_.front()), [self = Self()](beast::error_code ec, size_t) {
      if (self->done_) return;
      if (ec) return self->Fail("write: " + ec.message());
      self->writes_.pop_front();
      if (!self->writes_.empty()) self->WriteNext();
    });
  }

  tcp::resolver resolver_;
  Stream ws_;
  net::steady_timer closeTimer_;
  beast::flat_buffer buffer_;
  size_t messageSize_ = 0;
  bool skipping_ = false;
  bool closing_ = false;
  std::deque<std::string> writes_;
};

using PlainWs = websocket::stream<beast::tcp_stream>;
using TlsWs = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

void BeastSocketIo::Start() {
  const std::optional<sio::Url> url = sio::ParseUrl(url_);
  if (!url) {
    log::Error("socket: not a ws:// or wss:// address: {}", url_);
    Queue("error", nlohmann::ordered_json{{"message", "bad address"}});
    wanted_ = false;
    return;
  }
  if (url->tls)
    session_ = std::make_shared<WsSession<TlsWs>>(*this, io_, *url);
  else
    session_ = std::make_shared<WsSession<PlainWs>>(*this, io_, *url);
  session_->Run();
}

}  // namespace

std::unique_ptr<SocketIoClient> MakeSocketIoClient() { return std::make_unique<BeastSocketIo>(); }

}  // namespace vn
