/*
 * Sends HTTP GET and PUT requests without blocking the caller and hands each outcome to a success
 * or failure callback from Pump. With an engine current when the client is made, Pump runs in the
 * engine's Http phase; otherwise the owner has to call it. One client drives libcurl, where a
 * request waits in the transfer list, or in the refused list if it could not go out, until Pump
 * collects it. The other keeps requests in memory until Answer or Fail settles them, and its Pump
 * then delivers the result. A process-wide factory, guarded by a mutex, decides which client
 * NewHttpClient returns.
 */
#include "platform/http.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

#include "platform/engine.h"
#include "platform/log.h"

namespace vn {

// ---------------------------------------------------------------- shared parts

void HttpClient::AttachToEngine() {
  // A negative pumpId_ means detached, so a second call adds no second pump. The pump captures a
  // raw `this`, which is why both clients detach in their destructors.
  if (pumpId_ >= 0) return;
  engine_ = Engine::TryCurrent();
  if (engine_) pumpId_ = engine_->AddPump(FramePhase::Http, [this] { Pump(); });
}

void HttpClient::DetachFromEngine() {
  // Pump ids are numbered within each engine, so the same id given to a different engine could
  // name somebody else's pump.
  if (pumpId_ < 0) return;
  // Only the engine the pump was added to holds it; a client outliving its engine has nothing left
  // to remove.
  if (engine_ && Engine::TryCurrent() == engine_) engine_->RemovePump(pumpId_);
  pumpId_ = -1;
  engine_ = nullptr;
}

void HttpClient::LogFailure(std::string_view method, std::string_view url, std::string_view error) {
  log::Error("HTTP {} {} failed: {}", method, url, error);
}

std::string HttpClient::CheckUrl(std::string_view url) {
  auto startsNoCase = [&](std::string_view prefix) {
    if (url.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
    return true;
  };
  if (!startsNoCase("http://") && !startsNoCase("https://")) return "only http:// and https:// addresses are fetched";
  // A space must arrive already encoded as %20. The cast matters where char is signed: without it,
  // bytes from 0x80 up would be negative and count as control characters.
  for (char c : url)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return "the address holds a blank or a control character";
  return {};
}

// The value becomes part of a header line, where a line break would end the header and begin
// another. Spaces are allowed, as in "text/plain; charset=utf-8", and an empty type passes, which
// is what Get hands over.
std::string HttpClient::CheckContentType(std::string_view contentType) {
  for (char c : contentType)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return "the content type holds a control character";
  return {};
}

// ---------------------------------------------------------------- libcurl

namespace {

// Must come before the other libcurl calls; call_once keeps it to a single run even when clients
// are made on several threads.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

class CurlHttpClient final : public HttpClient {
 public:
  explicit CurlHttpClient(HttpConfig config) : config_(std::move(config)) {
    GlobalInit();
    multi_ = curl_multi_init();
    AttachToEngine();
  }

  ~CurlHttpClient() override {
    // The pump goes first so that the engine cannot call into a half-destroyed client. The easy
    // handles must then leave the multi handle before it is cleaned up. Refusals not yet delivered
    // are dropped silently too.
    DetachFromEngine();
    // Cancelled transfers call nobody back.
    for (auto& t : transfers_) Release(*t);
    transfers_.clear();
    if (multi_) curl_multi_cleanup(multi_);
  }

  void Get(const std::string& url, Success onSuccess, Failure onFailure) override {
    Start("GET", url, {}, {}, std::move(onSuccess), std::move(onFailure));
  }

  void Put(const std::string& url, std::string body, std::string contentType, Success onSuccess,
           Failure onFailure) override {
    Start("PUT", url, std::move(body), std::move(contentType), std::move(onSuccess), std::move(onFailure));
  }

  void Pump() override {
    std::vector<std::function<void()>> calls;
    // Requests refused before they went out fail here, like any other completion.
    for (auto& r : refused_) {
      LogFailure(r.method, r.url, r.error);
      if (r.onFailure) calls.push_back([f = std::move(r.onFailure), e = std::move(r.error)] { f(e); });
    }
    // Emptied before any callback runs, so a request refused during a callback stays listed for
    // the next Pump.
    refused_.clear();

    if (!transfers_.empty()) {
      int running = 0;
      const CURLMcode mc = curl_multi_perform(multi_, &running);
      if (mc != CURLM_OK) log::Error("HTTP: curl_multi_perform: {}", curl_multi_strerror(mc));
      int left = 0;
      while (CURLMsg* m = curl_multi_info_read(multi_, &left)) {
        if (m->msg != CURLMSG_DONE) continue;
        // The message belongs to libcurl and does not outlive the removal of its handle in
        // Release, so the handle and result are copied out here.
        CURL* easy = m->easy_handle;
        const CURLcode rc = m->data.result;
        auto it = std::find_if(transfers_.begin(), transfers_.end(), [&](auto& t) { return t->easy == easy; });
        if (it == transfers_.end()) continue;
        // Leaving the list before the callback runs means InFlight no longer counts this request
        // when its callback asks.
        std::unique_ptr<Transfer> t = std::move(*it);
        transfers_.erase(it);
        long status = 0;
        // The status has to be read before Release frees the easy handle. The Transfer itself
        // lives on, so its method, address and answer remain usable below.
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        const std::string error = ErrorOf(*t, rc, status);
        Release(*t);
        if (!error.empty()) {
          LogFailure(t->method, t->url, error);
          if (t->onFailure) calls.push_back([f = std::move(t->onFailure), error] { f(error); });
        } else if (t->onSuccess) {
          calls.push_back([f = std::move(t->onSuccess), body = std::move(t->answer)] { f(body); });
        }
      }
    }
    // A callback may start requests or drop this client: nothing of `this` is touched from here.
    for (auto& call : calls) call();
  }

  // Refused requests count until Pump reports them, so a caller looping until this reaches zero
  // also gets those failures.
  size_t InFlight() const override { return transfers_.size() + refused_.size(); }
  const HttpConfig& config() const override { return config_; }

  void Wait(double seconds) override {
    // With a refusal pending, the next Pump already has something to deliver, so waiting on
    // sockets would only delay it. The wait itself delivers nothing; Pump must follow.
    if (transfers_.empty() || !refused_.empty()) return;
    curl_multi_poll(multi_, nullptr, 0, static_cast<int>(std::max(0.0, seconds) * 1000.0), nullptr);
  }

 private:
  // libcurl keeps raw pointers to this object, its error buffer, upload bytes and header list. It
  // must therefore stay at one address until Release, which is why the list holds unique_ptrs and
  // may grow freely.
  struct Transfer {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::string method, url, upload, answer;
    Success onSuccess;
    Failure onFailure;
    size_t limit = 0;
    bool tooBig = false;
    char errorText[CURL_ERROR_SIZE] = {};
  };
  struct Refused {
    std::string method, url, error;
    Failure onFailure;
  };

  static size_t OnData(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    // The answer never exceeds the limit, so the subtraction cannot wrap. With a limit of 10 and 8
    // bytes held, a chunk of 2 is taken and a chunk of 3 ends the transfer with none of it stored.
    if (n > t->limit - t->answer.size()) {
      t->tooBig = true;
      return 0;  // anything but n ends the transfer
    }
    t->answer.append(data, n);
    return n;
  }

  std::string ErrorOf(const Transfer& t, CURLcode rc, long status) const {
    // Tested first because stopping in OnData reaches here as a plain write error, whose text
    // would hide the real cause.
    if (t.tooBig || rc == CURLE_FILESIZE_EXCEEDED)
      return fmt::format("the answer is larger than {} bytes", config_.maxAnswerBytes);
    if (rc == CURLE_OPERATION_TIMEDOUT) return fmt::format("no complete answer in {} s", config_.timeoutSeconds);
    if (rc == CURLE_TOO_MANY_REDIRECTS) return fmt::format("more than {} redirects", config_.maxRedirects);
    if (rc != CURLE_OK) return t.errorText[0] ? std::string(t.errorText) : std::string(curl_easy_strerror(rc));
    // A 404 is a completed transfer for libcurl, so the status needs its own test: 204 succeeds,
    // while 302 or 404 fails and its body is not passed on.
    if (status < 200 || status > 299) return fmt::format("HTTP status {}", status);
    return {};
  }

  void Start(const char* method, const std::string& url, std::string body, std::string contentType,
             Success onSuccess, Failure onFailure) {
    std::string why = CheckUrl(url);
    if (why.empty()) why = CheckContentType(contentType);
    CURL* easy = why.empty() ? curl_easy_init() : nullptr;
    if (why.empty() && !easy) why = "cannot make a transfer";
    if (!why.empty()) {
      // Queued rather than reported at once, so the caller's failure callback never runs inside
      // its own Get or Put.
      refused_.push_back({method, url, std::move(why), std::move(onFailure)});
      return;
    }
    auto t = std::make_unique<Transfer>();
    t->easy = easy;
    t->method = method;
    t->url = url;
    t->upload = std::move(body);
    t->onSuccess = std::move(onSuccess);
    t->onFailure = std::move(onFailure);
    t->limit = config_.maxAnswerBytes;

    // Zero would switch libcurl's time limit off, hence the floor of one millisecond. Rounding
    // goes up: 0.0015 s becomes 2 ms, and 0 or a negative value becomes 1 ms.
    const long timeoutMs = static_cast<long>(std::ceil(std::max(0.001, config_.timeoutSeconds) * 1000.0));
    curl_easy_setopt(easy, CURLOPT_URL, t->url.c_str());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, t.get());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t->errorText);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // The address goes to libcurl alone, and libcurl speaks HTTP alone: no file://, no other scheme,
    // neither asked for nor reached through a redirect.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(config_.maxRedirects));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!config_.caFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, config_.caFile.c_str());
    // The machine itself is never reached through a proxy.
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "Velonaut");
    // Lets libcurl give up early when the size is announced; OnData enforces the limit on the
    // bytes that actually arrive.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(config_.maxAnswerBytes));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CurlHttpClient::OnData);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, t.get());
    if (t->method == "PUT") {
      curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "PUT");
      // libcurl does not copy these bytes, so they are read from the Transfer's own string. The
      // explicit size on the next line lets a body contain zero bytes.
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, t->upload.data());
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->upload.size()));
      if (!contentType.empty()) t->headers = curl_slist_append(t->headers, ("Content-Type: " + contentType).c_str());
      // No "Expect: 100-continue" round trip before the body.
      t->headers = curl_slist_append(t->headers, "Expect:");
      curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t->headers);
    }
    // This only queues the transfer; the network work begins with the curl_multi_perform of a
    // later Pump.
    const CURLMcode mc = curl_multi_add_handle(multi_, easy);
    if (mc != CURLM_OK) {
      Release(*t);
      refused_.push_back({method, url, curl_multi_strerror(mc), std::move(t->onFailure)});
      return;
    }
    transfers_.push_back(std::move(t));
  }

  // Does nothing the second time, since the handle is nulled. The header list is freed last
  // because the easy handle refers to it until cleaned up.
  void Release(Transfer& t) {
    if (!t.easy) return;
    curl_multi_remove_handle(multi_, t.easy);
    curl_easy_cleanup(t.easy);
    t.easy = nullptr;
    if (t.headers) curl_slist_free_all(t.headers);
    t.headers = nullptr;
  }

  HttpConfig config_;
  CURLM* multi_ = nullptr;
  std::vector<std::unique_ptr<Transfer>> transfers_;
  std::vector<Refused> refused_;
};

std::mutex g_factoryMu;
std::function<std::shared_ptr<HttpClient>()> g_factory;

}  // namespace

std::unique_ptr<HttpClient> MakeHttpClient(HttpConfig config) {
  return std::make_unique<CurlHttpClient>(std::move(config));
}

std::shared_ptr<HttpClient> NewHttpClient() {
  std::function<std::shared_ptr<HttpClient>()> factory;
  {
    std::lock_guard lock(g_factoryMu);
    // Copied under the lock but called outside it: a factory that itself calls NewHttpClient or
    // SetHttpClientFactory would otherwise deadlock on this non-recursive mutex.
    factory = g_factory;
  }
  if (factory) return factory();
  return MakeHttpClient();
}

void SetHttpClientFactory(std::function<std::shared_ptr<HttpClient>()> factory) {
  std::lock_guard lock(g_factoryMu);
  // An empty function brings back the libcurl client. Clients already handed out are unaffected.
  g_factory = std::move(factory);
}

// ---------------------------------------------------------------- in memory

MemoryHttp::MemoryHttp() { AttachToEngine(); }
MemoryHttp::~MemoryHttp() { DetachFromEngine(); }

void MemoryHttp::Get(const std::string& url, Success onSuccess, Failure onFailure) {
  auto p = std::make_shared<Pending>();
  p->request = {"GET", url, {}, {}};
  p->onSuccess = std::move(onSuccess);
  p->onFailure = std::move(onFailure);
  // A separate copy, which Pump leaves in place when it removes the pending entry.
  requests_.push_back(p->request);
  pending_.push_back(std::move(p));
}

void MemoryHttp::Put(const std::string& url, std::string body, std::string contentType, Success onSuccess,
                     Failure onFailure) {
  auto p = std::make_shared<Pending>();
  p->request = {"PUT", url, std::move(body), std::move(contentType)};
  p->onSuccess = std::move(onSuccess);
  p->onFailure = std::move(onFailure);
  requests_.push_back(p->request);
  pending_.push_back(std::move(p));
}

// Finds the oldest unsettled request for the address, whatever its method. Settled entries are
// skipped, so two Answer calls before one Pump settle two requests for the same address in the
// order they were made.
MemoryHttp::Pending* MemoryHttp::FindWaiting(std::string_view url) {
  for (auto& p : pending_)
    if (!p->done && p->request.url == url) return p.get();
  return nullptr;
}

bool MemoryHttp::Answer(std::string_view url, std::string body) {
  Pending* p = FindWaiting(url);
  if (!p) return false;
  // Only marks the entry; the callback waits for Pump, as with a real transfer.
  p->done = true;
  p->ok = true;
  p->result = std::move(body);
  return true;
}

bool MemoryHttp::Fail(std::string_view url, std::string error) {
  Pending* p = FindWaiting(url);
  if (!p) return false;
  // Leaves `ok` unset, which is how Pump tells a failure from an answer.
  p->done = true;
  p->result = std::move(error);
  return true;
}

std::vector<MemoryHttp::Request> MemoryHttp::Waiting() const {
  std::vector<Request> out;
  for (auto& p : pending_)
    if (!p->done) out.push_back(p->request);
  return out;
}

void MemoryHttp::Pump() {
  // Entries are collected in request order, not in the order they were settled: if A and B were
  // requested and B was answered before A, one Pump still calls A first.
  std::vector<std::shared_ptr<Pending>> ended;
  for (auto it = pending_.begin(); it != pending_.end();) {
    if ((*it)->done) {
      ended.push_back(std::move(*it));
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
  // As in the real client, callbacks run after the bookkeeping and may start requests or drop the client.
  for (auto& p : ended) {
    if (p->ok) {
      if (p->onSuccess) p->onSuccess(p->result);
    } else {
      LogFailure(p->request.method, p->request.url, p->result);
      if (p->onFailure) p->onFailure(p->result);
    }
  }
}

}  // namespace vn
