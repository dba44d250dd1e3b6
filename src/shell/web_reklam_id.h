#pragma once
// WebReklamId: the process-wide remote-settings object. When it starts it fetches the remote
// configuration document (ConfigApi::urlMainConfig) and the game-server list, and retries both on
// one timer (first after 10 s, then every 15 s) until each has arrived once. An applied document
// writes the tunable values of GameState and of the layers below, and draws this run's advertising
// identifiers by their weights.
//
// The draw takes its number from the system's entropy, never from the session's seeded Random: a
// recorded session must replay the same whether and whenever a configuration answer arrives.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/object.h"

namespace vn {

class HttpClient;

// One advertising entry of the document's "ids".
struct ResultReklamId {
  int freq = 0;  // weight in the draw
  std::string alias;
  std::string andinters, andreward, iosinters, iosreward;
  std::string unityadsidand, unityadsidios;
  // Running sum of the weights up to and including this entry (set after parsing).
  int freq2 = 0;
};

// The remote configuration document ("zarn-config.json"). A key that is absent (or null) reads as
// 0, false, "" or an empty list.
struct ResultReklamIds {
  std::vector<ResultReklamId> ids;
  int wait = 0;
  int waitfirst = 0;
  float unityintersfactor = 0.f, unityintersfactor_android = 0.f, unityintersfactor_ios = 0.f;
  bool tutorial_enabled = false;
  bool reset_playerinfosent = false;
  float failtime = 0.f;
  bool boost = false;
  int boosttime = 0;
  float boostfactor = 0.f;
  bool extracase = false;
  int extracasecount = 0;
  int extracasetime = 0;
  bool SocketStatsEnabled = false;
  std::string SocketStatsUrl;
  bool tps_button_disabled = false;
  std::string url_stats_api;
  bool analytics_http_enabled = false;
  float analog_bunny_mult = 0.f;
  float SocketStatsFreq = 0.f;
  float ScoreboardReklamBekle = 0.f;
  int maxplayer = 0;
  int controlid = 0;
  bool forcecontrol = false;
  int JumpForceKolaylastirPuan = 0;
  float JumpForceKolaylastir = 0.f;
};

// Parses the answer text (white space around it is dropped). A text that is not a JSON object, or
// a key of the wrong type (a whole number where a number is wanted is fine, a fraction where a
// whole number is wanted is cut toward zero), fails with `error` naming it and leaves `out` as it was.
bool ParseReklamIds(std::string_view text, ResultReklamIds& out, std::string& error);

// The session's two keys, written where the in-level session reads them (NetworkSettings), with
// their log lines. A failtime of 0 or less is refused (it would drop every connection at once).
void ApplySessionKeys(const ResultReklamIds& doc);

class WebReklamId : public Component {
 public:
  static inline Ref<WebReklamId> i;

  // Retry timer: first tick, then the period.
  static constexpr float kRetryFirstSeconds = 10.f;
  static constexpr float kRetryEverySeconds = 15.f;
  static constexpr const char* kRetryTimer = "ReklamIdGetirKontrol";

  // The last document's "wait".
  static inline int wait = 0;
  // The drawn advertising entry and copies of three of its identifiers; empty until a draw.
  static inline std::optional<ResultReklamId> randomReklam;
  static inline std::string randomAlias, randomAndinters, randomUnityadsidand;

  // The server-list fetch of server discovery, set by that layer: it fetches the list and calls
  // `loaded` once a list was taken. Unset: there is no list to fetch and ready2 stays false.
  static inline std::function<void(std::function<void()> loaded)> serverListFetch;

  ResultReklamIds reklamIds;
  int sum_freq = 0;
  bool ready = false;   // a configuration document was applied
  bool ready2 = false;  // the server list was loaded

  // Made in Awake (NewHttpClient) unless set before.
  std::shared_ptr<HttpClient> http;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  // Fetch the configuration document, or the server list, once more.
  void getRandomReklam();
  void getServers();
  // One tick of the retry timer.
  void ReklamIdGetirKontrol();
  // Applies one configuration answer as fetched; false (nothing applied, logged) when it does not parse.
  bool ApplyAnswer(std::string_view text);

  // The entry drawn for r in [0, sum of the weights): the first whose freq2 is above r; null for none.
  static const ResultReklamId* Draw(const std::vector<ResultReklamId>& ids, int r);

 private:
  bool duplicate_ = false;
  bool warnedNoServerList_ = false;
};

}  // namespace vn
