#pragma once
// HTTP client of the game: GET and PUT with text answers. Game code talks to this interface only;
// the real client (libcurl's multi interface) comes from MakeHttpClient(), tests of game code use
// MemoryHttp.
//
// Threads: none of its own. The real client drives its transfers without blocking from the engine's
// FramePhase::Http pump (or when the owner calls Pump()), so every callback runs on the main thread
// after the frame's socket events. Make a client while an engine runs and drop it before the engine
// goes; dropping it with requests in flight cancels them and calls none of their callbacks.
//
// A request fails on a network error, an HTTP error status (400 and up), an answer larger than
// maxAnswerBytes, more than maxRedirects redirects, or no complete answer within timeoutSeconds.
// A failure is logged once as an error ("HTTP GET <url> failed: <why>"); the success callback is
// not called, the failure callback (when given) is. Only http:// and https:// addresses are
// fetched; https peers are verified (certificate chain and host name, the system's CA bundle).
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vn {

class Engine;

// No complete answer in this many seconds fails the request.
inline constexpr double kHttpTimeoutSeconds = 15.0;
inline constexpr int kHttpMaxRedirects = 5;
// Largest answer taken; the biggest document the game fetches is a few kilobytes.
inline constexpr size_t kHttpMaxAnswerBytes = 4u << 20;

struct HttpConfig {
  double timeoutSeconds = kHttpTimeoutSeconds;
  int maxRedirects = kHttpMaxRedirects;
  size_t maxAnswerBytes = kHttpMaxAnswerBytes;
  // Certificates trusted for https instead of the system's bundle (tests with their own CA).
  std::string caFile;
};

class HttpClient {
 public:
  // The answer's body; the status was 2xx.
  using Success = std::function<void(const std::string& body)>;
  // Why the request failed (already logged).
  using Failure = std::function<void(const std::string& error)>;

  virtual ~HttpClient() = default;

  virtual void Get(const std::string& url, Success onSuccess, Failure onFailure = {}) = 0;
  virtual void Put(const std::string& url, std::string body, std::string contentType, Success onSuccess,
                   Failure onFailure = {}) = 0;

  // Advances the transfers and runs the callbacks of those that ended, on the calling thread.
  virtual void Pump() = 0;
  // Requests whose callbacks have not run yet.
  virtual size_t InFlight() const = 0;
  virtual const HttpConfig& config() const = 0;
  // Blocks up to `seconds` until some transfer can make progress (tests and tools; the game never
  // waits). Returns at once when nothing is in flight.
  virtual void Wait(double seconds) = 0;

 protected:
  // Registers Pump() with the current engine's FramePhase::Http (when an engine exists).
  void AttachToEngine();
  void DetachFromEngine();
  // The one log line of a failed request.
  static void LogFailure(std::string_view method, std::string_view url, std::string_view error);
  // Why `url` is not fetched ("" when it may be): only http:// and https:// addresses without
  // blanks or control characters.
  static std::string CheckUrl(std::string_view url);
  // Why `contentType` cannot go into a header ("" when it can).
  static std::string CheckContentType(std::string_view contentType);

 private:
  int pumpId_ = -1;
  Engine* engine_ = nullptr;
};

// The real client over libcurl.
std::unique_ptr<HttpClient> MakeHttpClient(HttpConfig config = {});

// Where game objects get their client: the real one, unless a test installed a factory of its own.
std::shared_ptr<HttpClient> NewHttpClient();
// An empty factory restores the real one.
void SetHttpClientFactory(std::function<std::shared_ptr<HttpClient>()> factory);

// In-memory client for tests of game code: records the requests, and the test answers them. An
// answer or failure is handed out at the next Pump, like a real completion.
class MemoryHttp : public HttpClient {
 public:
  struct Request {
    std::string method;  // "GET" or "PUT"
    std::string url;
    std::string body, contentType;  // PUT only
  };
  MemoryHttp();
  ~MemoryHttp() override;

  void Get(const std::string& url, Success onSuccess, Failure onFailure = {}) override;
  void Put(const std::string& url, std::string body, std::string contentType, Success onSuccess,
           Failure onFailure = {}) override;
  void Pump() override;
  size_t InFlight() const override { return pending_.size(); }
  const HttpConfig& config() const override { return config_; }
  void Wait(double) override {}

  // Test side. Requests still waiting for their answer, oldest first.
  std::vector<Request> Waiting() const;
  // Every request made so far, oldest first.
  const std::vector<Request>& Requests() const { return requests_; }
  // Answers (or fails) the oldest waiting request for `url`; false when none waits.
  bool Answer(std::string_view url, std::string body);
  bool Fail(std::string_view url, std::string error);

 private:
  struct Pending {
    Request request;
    Success onSuccess;
    Failure onFailure;
    bool done = false, ok = false;
    std::string result;
  };
  Pending* FindWaiting(std::string_view url);

  HttpConfig config_;
  std::vector<Request> requests_;
  std::vector<std::shared_ptr<Pending>> pending_;
};

}  // namespace vn
