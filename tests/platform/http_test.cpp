// The HTTP client against a real server on loopback (tests/support/http_test_server.py), driven by
// engine frames: answers reach their callbacks on the main thread inside Engine::Frame, and every
// kind of failure ends in one logged error, the failure callback and never the success callback.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "platform/engine.h"
#include "platform/http.h"
#include "platform/log.h"
#include "support/child_process.h"

namespace vn {
namespace {

using testing::HttpTestServerArgs;
using testing::LoopbackServer;
using testing::RunTool;

// What one request ended with.
struct Outcome {
  // Counters rather than flags, so that a callback called twice, or both callbacks called for one
  // request, is noticed.
  int successes = 0, failures = 0;
  std::string body, error;
  // These start true and are cleared by the first call made in the wrong place. They also stay
  // true when nothing is called, so they mean something just together with the counts.
  bool onMainThread = true, insideFrame = true;
};

class HttpTest : public ::testing::Test {
 protected:
  // Frames until `client` has nothing in flight, waiting on its sockets between frames; a real-time
  // deadline keeps a hung transfer from hanging the test.
  void Drive(HttpClient& client, double seconds = 20.0) {
    // Passing the deadline raises no failure here. The loop ends, and the caller's checks on the
    // counts then report the missing answer.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (client.InFlight() > 0 && std::chrono::steady_clock::now() < deadline) {
      client.Wait(0.05);
      // Set around Frame alone, so a callback made from Wait, or straight from a request, would be
      // recorded as outside the frame.
      inFrame_ = true;
      engine.Frame(0.02f);
      inFrame_ = false;
    }
  }
  // Callbacks that record into `o` and where they ran.
  HttpClient::Success OnOk(Outcome& o) {
    // The outcome is held by reference, so it has to exist until the request has been answered or
    // its client dropped.
    return [this, &o](const std::string& body) {
      ++o.successes;
      o.body = body;
      // Combined with the earlier value, so a later correct call cannot hide an earlier wrong one.
      o.onMainThread = o.onMainThread && std::this_thread::get_id() == mainThread_;
      o.insideFrame = o.insideFrame && inFrame_;
    };
  }
  HttpClient::Failure OnFail(Outcome& o) {
    return [this, &o](const std::string& error) {
      ++o.failures;
      o.error = error;
      o.onMainThread = o.onMainThread && std::this_thread::get_id() == mainThread_;
      o.insideFrame = o.insideFrame && inFrame_;
    };
  }
  // The path is appended unescaped, which lets a test pass an address with a blank in it. The host
  // is the numeric address, and that is the name an https certificate has to match.
  std::string Url(const LoopbackServer& s, const std::string& path, const char* scheme = "http") const {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(s.port()) + path;
  }
  // Counts the error entries, because Contains would not notice a failure that was logged twice.
  static size_t ErrorLines(const log::Capture& cap) {
    size_t n = 0;
    for (const auto& e : cap.Entries())
      if (e.level == log::Level::Error) ++n;
    return n;
  }

  Engine engine;
  bool inFrame_ = false;
  // Taken while the fixture is constructed, on the same thread that later runs the test body and
  // its frames.
  std::thread::id mainThread_ = std::this_thread::get_id();
};

TEST_F(HttpTest, DefaultsAreFifteenSecondsFiveRedirectsFourMebibytes) {
  EXPECT_EQ(kHttpTimeoutSeconds, 15.0);
  auto client = MakeHttpClient();
  EXPECT_EQ(client->config().timeoutSeconds, 15.0);
  EXPECT_EQ(client->config().maxRedirects, 5);
  // This is 4194304 bytes, the number that the size tests below use in their paths and error
  // texts.
  EXPECT_EQ(client->config().maxAnswerBytes, size_t{4} * 1024 * 1024);
  EXPECT_TRUE(client->config().caFile.empty());
}

TEST_F(HttpTest, GetAndPutAnswersReachTheirCallbacksOnTheMainThreadDuringAFrame) {
  LoopbackServer server(HttpTestServerArgs());
  // Port 0 means that the server did not come up. The assertion ends the test here instead of
  // letting each request fail in a confusing way.
  ASSERT_GT(server.port(), 0) << "the loopback server did not start";
  log::Capture cap;
  auto client = MakeHttpClient();
  Outcome get, put;
  // Both requests are started before any frame runs, so they are in flight on one client at the
  // same time.
  client->Get(Url(server, "/text"), OnOk(get), OnFail(get));
  client->Put(Url(server, "/echo"), R"({"guid":"abc"})", "application/json", OnOk(put), OnFail(put));
  // Nothing is called back from inside the request.
  EXPECT_EQ(get.successes + get.failures + put.successes + put.failures, 0);
  Drive(*client);

  EXPECT_EQ(get.successes, 1);
  EXPECT_EQ(get.failures, 0) << get.error;
  EXPECT_EQ(get.body, "hello");
  EXPECT_TRUE(get.onMainThread);
  EXPECT_TRUE(get.insideFrame);

  // An assertion rather than an expectation, because parsing the empty body of a failed request
  // would throw.
  ASSERT_EQ(put.successes, 1) << put.error;
  const auto echo = nlohmann::json::parse(put.body);
  EXPECT_EQ(echo["method"], "PUT");
  EXPECT_EQ(echo["contentType"], "application/json");
  EXPECT_EQ(echo["body"], R"({"guid":"abc"})");
  EXPECT_TRUE(put.onMainThread);
  EXPECT_TRUE(put.insideFrame);
  EXPECT_EQ(ErrorLines(cap), 0u);
}

TEST_F(HttpTest, AnswersAtTheLimitsStillArrive) {
  LoopbackServer server(HttpTestServerArgs());
  ASSERT_GT(server.port(), 0);
  auto client = MakeHttpClient();
  Outcome exact, chunkedExact, fiveRedirects;
  // Exactly the limit, which is still accepted. The failure test asks for 4194305, one byte more,
  // and expects a refusal.
  client->Get(Url(server, "/big/4194304"), OnOk(exact), OnFail(exact));
  client->Get(Url(server, "/chunked/4194304"), OnOk(chunkedExact), OnFail(chunkedExact));
  // Five redirects equal the default maximum and still arrive, while the failure test shows that
  // the sixth is one too many.
  client->Get(Url(server, "/redirect/5"), OnOk(fiveRedirects), OnFail(fiveRedirects));
  Drive(*client);
  EXPECT_EQ(exact.successes, 1) << exact.error;
  EXPECT_EQ(exact.body.size(), size_t{4194304});
  EXPECT_EQ(chunkedExact.successes, 1) << chunkedExact.error;
  EXPECT_EQ(chunkedExact.body.size(), size_t{4194304});
  EXPECT_EQ(fiveRedirects.successes, 1) << fiveRedirects.error;
  EXPECT_EQ(fiveRedirects.body, "arrived");
}

// A port nobody listens on: bound and closed again, so the kernel handed it out and it is free.
int ClosedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 asks the kernel to choose a port. getsockname then writes the chosen one into the same
  // structure.
  a.sin_port = 0;
  socklen_t len = sizeof a;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  // The port is stored in network byte order and has to be converted before it can be printed into
  // an address.
  return ntohs(a.sin_port);
}

TEST_F(HttpTest, EveryKindOfFailureLogsOneErrorAndNeverCallsTheSuccessCallback) {
  LoopbackServer server(HttpTestServerArgs());
  ASSERT_GT(server.port(), 0);
  struct Case {
    const char* name;
    std::string url;
    std::string errorHas;
    // Left empty, the client keeps its default of 15 s. The time-out case sets 1 s, so that the
    // silent server does not hold up the test.
    std::optional<double> timeout;
  };
  const std::string refused = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/text";
  const Case cases[] = {
      {"not found", Url(server, "/status/404"), "HTTP status 404", {}},
      {"server error", Url(server, "/status/500"), "HTTP status 500", {}},
      {"connection refused", refused, "connect", {}},
      {"time-out", Url(server, "/silent"), "no complete answer in 1 s", 1.0},
      {"oversized with a length", Url(server, "/big/4194305"), "larger than 4194304 bytes", {}},
      {"oversized in chunks", Url(server, "/chunked/5000000"), "larger than 4194304 bytes", {}},
      {"six redirects", Url(server, "/redirect/6"), "more than 5 redirects", {}},
      {"endless redirects", Url(server, "/loop"), "more than 5 redirects", {}},
      {"file address", "file:///etc/hostname", "only http:// and https://", {}},
      {"other scheme", "ftp://127.0.0.1/x", "only http:// and https://", {}},
      {"blank in the address", Url(server, "/te xt"), "blank or a control character", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpConfig cfg;
    if (c.timeout) cfg.timeoutSeconds = *c.timeout;
    // Each case gets a client and a log capture of its own, so the expected single error line
    // cannot come from an earlier case.
    auto client = MakeHttpClient(cfg);
    log::Capture cap;
    Outcome o;
    client->Get(c.url, OnOk(o), OnFail(o));
    // Addresses refused without any connection take this route too. Their failure waits for a
    // frame like the others, otherwise insideFrame would be false below.
    Drive(*client);
    EXPECT_EQ(o.successes, 0);
    EXPECT_EQ(o.failures, 1);
    EXPECT_NE(o.error.find(c.errorHas), std::string::npos) << o.error;
    EXPECT_TRUE(o.onMainThread);
    EXPECT_TRUE(o.insideFrame);
    EXPECT_EQ(ErrorLines(cap), 1u);
    // The log line names the method and the address and ends with the very text that the failure
    // callback received.
    EXPECT_TRUE(cap.Contains("HTTP GET " + c.url + " failed: " + o.error, log::Level::Error));
  }
}

TEST_F(HttpTest, AFailureWithoutAFailureCallbackIsOnlyLogged) {
  LoopbackServer server(HttpTestServerArgs());
  ASSERT_GT(server.port(), 0);
  auto client = MakeHttpClient();
  log::Capture cap;
  Outcome o;
  // The failure callback is left out. The client must cope with its absence and still write the
  // log line.
  client->Put(Url(server, "/status/403"), "x", "text/plain", OnOk(o));
  Drive(*client);
  EXPECT_EQ(o.successes, 0);
  EXPECT_EQ(ErrorLines(cap), 1u);
  EXPECT_TRUE(cap.Contains("HTTP PUT " + Url(server, "/status/403") + " failed: HTTP status 403"));
}

// Certificates made for the test in a folder of its own, with the openssl tool.
class TlsFiles {
 public:
  TlsFiles() {
    // mkdtemp replaces the XXXXXX inside the buffer it is given, so the template has to be a
    // writable string of our own.
    std::string tmpl = (std::filesystem::temp_directory_path() / "velonaut-tls-XXXXXX").string();
    // On failure dir_ stays empty and ok_ false, so the destructor removes nothing and the test
    // stops at its first assertion.
    if (!::mkdtemp(tmpl.data())) return;
    dir_ = tmpl;
    // One certificate is for the address the tests connect to, the other for a host name they do
    // not use. If the first cannot be made, the second is not tried.
    ok_ = Make("loopback", "IP:127.0.0.1", "127.0.0.1") && Make("other", "DNS:other.example", "other.example");
  }
  ~TlsFiles() {
    // The overload with an error code does not throw on a file system error, which matters in a
    // destructor.
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  bool ok() const { return ok_; }
  std::string Cert(const char* name) const { return (dir_ / (std::string(name) + ".crt")).string(); }
  std::string Key(const char* name) const { return (dir_ / (std::string(name) + ".key")).string(); }

 private:
  bool Make(const char* name, const std::string& altName, const std::string& commonName) {
    // The name goes into subjectAltName because that is where clients look for the host or
    // address. -nodes leaves the key without a passphrase, so the server can load it unattended.
    return RunTool({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-keyout", Key(name),
                    "-out", Cert(name), "-subj", "/CN=" + commonName, "-addext", "subjectAltName=" + altName}) == 0;
  }
  std::filesystem::path dir_;
  bool ok_ = false;
};

TEST_F(HttpTest, HttpsVerifiesTheCertificateChainAndTheHostName) {
  // Declared before the servers and so destroyed after them, which keeps the certificate files on
  // disk while they run.
  TlsFiles tls;
  ASSERT_TRUE(tls.ok()) << "openssl could not make the test certificates";
  LoopbackServer loopback(HttpTestServerArgs({"--cert", tls.Cert("loopback"), "--key", tls.Key("loopback")}));
  LoopbackServer other(HttpTestServerArgs({"--cert", tls.Cert("other"), "--key", tls.Key("other")}));
  ASSERT_GT(loopback.port(), 0);
  ASSERT_GT(other.port(), 0);

  const struct {
    const char* what;
    const LoopbackServer& server;
    std::string caFile;  // "" for the system's bundle
    bool answered;
    // Where the certificate is trusted but names another host, the error must mention the address
    // that was asked for. This shows that the name check failed and not the chain.
    const char* errorHas;
  } cases[] = {
      {"self-signed, system bundle: refused", loopback, "", false, "certificate"},
      {"trusted certificate for this address: answered", loopback, tls.Cert("loopback"), true, ""},
      {"trusted certificate for another host name: refused", other, tls.Cert("other"), false, "127.0.0.1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HttpConfig cfg;
    cfg.caFile = c.caFile;
    auto client = MakeHttpClient(cfg);
    log::Capture cap;
    Outcome o;
    client->Get(Url(c.server, "/text", "https"), OnOk(o), OnFail(o));
    Drive(*client);
    EXPECT_EQ(o.successes, c.answered ? 1 : 0) << o.error;
    EXPECT_EQ(o.failures, c.answered ? 0 : 1);
    EXPECT_EQ(ErrorLines(cap), c.answered ? 0u : 1u);
    if (c.answered)
      EXPECT_EQ(o.body, "hello");
    else
      EXPECT_NE(o.error.find(c.errorHas), std::string::npos) << o.error;
  }
}

TEST_F(HttpTest, DroppingTheClientWithRequestsInFlightCallsNobody) {
  LoopbackServer server(HttpTestServerArgs());
  ASSERT_GT(server.port(), 0);
  log::Capture cap;
  // Declared outside the block so that they outlive the client: a late callback would then be
  // counted instead of writing to dead objects.
  Outcome silent, text;
  {
    auto client = MakeHttpClient();
    client->Get(Url(server, "/silent"), OnOk(silent), OnFail(silent));
    engine.Frame(0.02f);
    client->Wait(0.05);
    engine.Frame(0.02f);  // the silent request is on the wire now
    // Made just before the drop: one not yet started, one refused whose failure is not handed out.
    client->Get(Url(server, "/text"), OnOk(text), OnFail(text));
    client->Get("file:///etc/hostname", OnOk(text), OnFail(text));
    // All three count as in flight: the silent one, the one not yet started, and the refused one
    // whose failure has not been handed out.
    EXPECT_EQ(client->InFlight(), 3u);
  }
  // The pump went with the client: later frames run nothing of it.
  engine.Run(5, 0.02f);
  EXPECT_EQ(silent.successes + silent.failures, 0);
  EXPECT_EQ(text.successes + text.failures, 0);
  // Not even the refused address is logged. Its error line is written when the failure is handed
  // out, and dropping the client comes first.
  EXPECT_EQ(ErrorLines(cap), 0u);
}

TEST_F(HttpTest, ACallbackMayDropTheClientAndStartNothingElse) {
  LoopbackServer server(HttpTestServerArgs());
  ASSERT_GT(server.port(), 0);
  // Held in a unique_ptr that the callback below can reset, which also lets the loop see that the
  // client is gone.
  std::unique_ptr<HttpClient> client = MakeHttpClient();
  HttpClient* raw = client.get();
  Outcome first, second;
  client->Get(Url(server, "/text"), [&](const std::string& body) {
    ++first.successes;
    first.body = body;
    // Destroys the client from within its own callback, so the code handing out the answer must
    // not touch the client afterwards. The body is copied first, because the string may belong to
    // the client.
    client.reset();
  });
  client->Get(Url(server, "/silent"), OnOk(second), OnFail(second));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (client && std::chrono::steady_clock::now() < deadline) {
    // The loop condition has just seen that client is set, so the raw pointer is still valid here.
    // It may dangle after the Frame that follows.
    raw->Wait(0.05);
    engine.Frame(0.02f);
  }
  engine.Run(3, 0.02f);
  EXPECT_EQ(first.successes, 1);
  EXPECT_EQ(first.body, "hello");
  EXPECT_EQ(second.successes + second.failures, 0);
}

TEST_F(HttpTest, MemoryClientHandsAnswersOutAtTheNextFrameLikeTheRealOne) {
  log::Capture cap;
  MemoryHttp http;
  Outcome a, b;
  http.Get("http://info.test/servers", OnOk(a), OnFail(a));
  http.Put("http://info.test/save", "{}", "application/json", OnOk(b), OnFail(b));
  ASSERT_EQ(http.Waiting().size(), 2u);
  EXPECT_EQ(http.Requests()[1].method, "PUT");
  EXPECT_EQ(http.Requests()[1].contentType, "application/json");
  // Answer and Fail find the waiting request by its address and return whether there was one. They
  // just record the result, and the next frame calls the callback.
  EXPECT_TRUE(http.Answer("http://info.test/servers", "{\"servers\":[]}"));
  EXPECT_TRUE(http.Fail("http://info.test/save", "HTTP status 500"));
  EXPECT_FALSE(http.Answer("http://info.test/servers", "again"));  // nothing waits for it now
  EXPECT_EQ(a.successes + b.failures, 0);  // not before the frame
  inFrame_ = true;
  engine.Frame(0.02f);
  inFrame_ = false;
  EXPECT_EQ(a.successes, 1);
  EXPECT_EQ(a.body, "{\"servers\":[]}");
  EXPECT_TRUE(a.insideFrame);
  EXPECT_EQ(b.successes, 0);
  EXPECT_EQ(b.failures, 1);
  EXPECT_EQ(ErrorLines(cap), 1u);
  // The memory client logs a failure in the same form as the real one, so code tested with it sees
  // the same log line.
  EXPECT_TRUE(cap.Contains("HTTP PUT http://info.test/save failed: HTTP status 500", log::Level::Error));
  EXPECT_EQ(http.InFlight(), 0u);
}

TEST_F(HttpTest, GameObjectsGetTheInstalledFactorysClient) {
  auto memory = std::make_shared<MemoryHttp>();
  // The factory returns the same shared object each time, which is why the pointers can be
  // compared for equality.
  SetHttpClientFactory([memory] { return memory; });
  EXPECT_EQ(NewHttpClient(), memory);
  // An empty function brings back the real client. The factory is set outside the fixture, so
  // without this step later users of NewHttpClient would still get the memory client.
  SetHttpClientFactory({});
  auto real = NewHttpClient();
  EXPECT_NE(real, memory);
  EXPECT_EQ(real->config().timeoutSeconds, kHttpTimeoutSeconds);
}

}  // namespace
}  // namespace vn
