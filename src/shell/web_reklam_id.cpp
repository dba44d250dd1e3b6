/*
 * Fetches a JSON settings document, checks it as a whole and spreads its values over static fields
 * of the game state, network, tutorial and movement layers. Awake keeps one object per process and
 * gives it a client; Start then sends the first requests and starts a timer that repeats whichever
 * has not succeeded. ParseReklamIds turns an answer into a fresh record, from which ApplyAnswer
 * builds running weight sums, draws one entry and writes the settings. Two flags, one for the
 * document and one for the server list, tell the timer what is still missing.
 */
#include "shell/web_reklam_id.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

#include "movement/rigidbody_fps_controller.h"
#include "online/network_settings.h"
#include "persistence/prefs.h"
#include "platform/engine.h"
#include "platform/files.h"
#include "platform/http.h"
#include "platform/log.h"
#include "platform/os.h"
#include "session/tutorial_canvas.h"
#include "shell/config_api.h"
#include "state/game_state.h"

namespace vn {

namespace {

using json = nlohmann::json;

std::string_view Trim(std::string_view s) {
  const char* ws = " \t\r\n\f\v";
  const size_t b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

const char* TrueFalse(bool v) { return v ? "True" : "False"; }

// Reads the keys of one object into a record; the first key of the wrong type stops it.
class Reader {
 public:
  // The object is held by reference and must outlive the reader. The where text goes in front of
  // the key in an error, as in "ids"[2]: "freq" must be a whole number.
  Reader(const json& obj, std::string where) : obj_(obj), where_(std::move(where)) {}

  void Int(const char* key, int& out) {
    const json* v = Find(key);
    if (!v) return;
    if (!v->is_number()) return Bad(key, "a whole number", *v);
    // Cutting comes before the range test, so 2147483647.9 still fits as 2147483647, and -2.9
    // becomes -2. The test is made on the double because casting a value outside the int range is
    // undefined.
    const double d = std::trunc(v->get<double>());
    if (d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max())
      return Bad(key, "a whole number that fits 32 bits", *v);
    out = static_cast<int>(d);
  }
  void Float(const char* key, float& out) {
    const json* v = Find(key);
    if (!v) return;
    if (!v->is_number()) return Bad(key, "a number", *v);
    const double d = v->get<double>();
    // Refused before the cast, since converting a double beyond the float range is undefined.
    if (std::fabs(d) > std::numeric_limits<float>::max()) return Bad(key, "a number that fits a float", *v);
    out = static_cast<float>(d);
  }
  void Bool(const char* key, bool& out) {
    const json* v = Find(key);
    if (!v) return;
    if (!v->is_boolean()) return Bad(key, "true or false", *v);
    out = v->get<bool>();
  }
  void Text(const char* key, std::string& out) {
    const json* v = Find(key);
    if (!v) return;
    if (!v->is_string()) return Bad(key, "a text", *v);
    out = v->get<std::string>();
  }
  const json* Find(const char* key) const {
    // After the first error every lookup answers null, so later reads leave their fields alone and
    // cannot replace the first message. This lets a caller list its keys in a row and test error
    // once at the end.
    if (!error.empty()) return nullptr;
    auto it = obj_.find(key);
    if (it == obj_.end() || it->is_null()) return nullptr;
    return &*it;
  }
  void Bad(const char* key, const char* wanted, const json& v) {
    std::string shown = v.dump();
    // Keeps the message short: 57 bytes and three dots make 60.
    if (shown.size() > 60) shown = shown.substr(0, 57) + "...";
    error = where_ + "\"" + key + "\" must be " + wanted + ", not " + shown;
  }

  std::string error;

 private:
  const json& obj_;
  std::string where_;
};

}  // namespace

bool ParseReklamIds(std::string_view text, ResultReklamIds& out, std::string& error) {
  json doc;
  if (!ParseJson(Trim(text), doc, error)) return false;
  if (!doc.is_object()) {
    error = "the document is not a JSON object";
    return false;
  }
  ResultReklamIds d;
  Reader r(doc, "");
  // A missing or null "ids" is no error: the list stays empty and the other keys are still read.
  if (const json* ids = r.Find("ids")) {
    if (!ids->is_array()) {
      r.Bad("ids", "a list of ad entries", *ids);
    } else {
      for (size_t n = 0; n < ids->size() && r.error.empty(); ++n) {
        const json& e = (*ids)[n];
        if (!e.is_object()) {
          r.Bad("ids", "a list of objects", e);
          break;
        }
        ResultReklamId id;
        // Each entry has its own reader so that a message can name the entry's index.
        Reader er(e, "\"ids\"[" + std::to_string(n) + "]: ");
        er.Int("freq", id.freq);
        er.Text("alias", id.alias);
        er.Text("andinters", id.andinters);
        er.Text("andreward", id.andreward);
        er.Text("iosinters", id.iosinters);
        er.Text("iosreward", id.iosreward);
        er.Text("unityadsidand", id.unityadsidand);
        er.Text("unityadsidios", id.unityadsidios);
        // Passing the entry's error to the outer reader ends this loop and turns the reads after
        // it into no-ops. The entry pushed below does no harm, because d is dropped on failure.
        if (!er.error.empty()) r.error = er.error;
        d.ids.push_back(std::move(id));
      }
    }
  }
  r.Int("wait", d.wait);
  r.Int("waitfirst", d.waitfirst);
  r.Float("unityintersfactor", d.unityintersfactor);
  r.Float("unityintersfactor_android", d.unityintersfactor_android);
  r.Float("unityintersfactor_ios", d.unityintersfactor_ios);
  r.Bool("tutorial_enabled", d.tutorial_enabled);
  r.Bool("reset_playerinfosent", d.reset_playerinfosent);
  r.Float("failtime", d.failtime);
  r.Bool("boost", d.boost);
  r.Int("boosttime", d.boosttime);
  r.Float("boostfactor", d.boostfactor);
  r.Bool("extracase", d.extracase);
  r.Int("extracasecount", d.extracasecount);
  r.Int("extracasetime", d.extracasetime);
  r.Bool("SocketStatsEnabled", d.SocketStatsEnabled);
  r.Text("SocketStatsUrl", d.SocketStatsUrl);
  r.Bool("tps_button_disabled", d.tps_button_disabled);
  r.Text("url_stats_api", d.url_stats_api);
  r.Bool("analytics_http_enabled", d.analytics_http_enabled);
  r.Float("analog_bunny_mult", d.analog_bunny_mult);
  r.Float("SocketStatsFreq", d.SocketStatsFreq);
  r.Float("ScoreboardReklamBekle", d.ScoreboardReklamBekle);
  r.Int("maxplayer", d.maxplayer);
  r.Int("controlid", d.controlid);
  r.Bool("forcecontrol", d.forcecontrol);
  r.Int("JumpForceKolaylastirPuan", d.JumpForceKolaylastirPuan);
  r.Float("JumpForceKolaylastir", d.JumpForceKolaylastir);
  if (!r.error.empty()) {
    error = r.error;
    return false;
  }
  out = std::move(d);
  return true;
}

void ApplySessionKeys(const ResultReklamIds& doc) {
  // Taken as it comes, so a document without this key sets it to false, whereas a missing failtime
  // leaves the earlier value in place.
  NetworkSettings::reset_playerinfosent = doc.reset_playerinfosent;
  if (doc.failtime > 0.f)
    NetworkSettings::failtime = doc.failtime;
  else
    log::Error("reklamIds.failtime {} is not above 0: Network.failtime stays {}", doc.failtime,
               NetworkSettings::failtime);
  log::Info("Network.failtime: {}", NetworkSettings::failtime);
  log::Info("Network.reset_playerinfosent: {}", TrueFalse(NetworkSettings::reset_playerinfosent));
}

// Relies on freq2 never falling along the list, as ApplyAnswer sets it. Weights 5, 0 and 3 give
// the sums 5, 5 and 8: r from 0 to 4 picks the first entry, 5 to 7 the third, and the second is
// never reached. The result points into ids and is valid only while that vector is unchanged.
const ResultReklamId* WebReklamId::Draw(const std::vector<ResultReklamId>& ids, int r) {
  for (const ResultReklamId& id : ids)
    if (id.freq2 > r) return &id;
  return nullptr;
}

bool WebReklamId::ApplyAnswer(std::string_view text) {
  ResultReklamIds doc;
  std::string error;
  // A document that fails to parse changes no setting and leaves ready as it was, so while ready
  // is false the timer asks again.
  if (!ParseReklamIds(text, doc, error)) {
    log::Error("WebReklamId: the configuration document does not read: {}", error);
    return false;
  }
  reklamIds = std::move(doc);
  ResultReklamIds& d = reklamIds;
  log::Info("------");

  // Starts again at 0 because a later answer replaces the whole list. The test in the loop
  // compares a weight with the room left instead of adding first, as the addition itself could
  // overflow: at a sum of 2147483640 there is room for 7, so a weight of 10 counts as 0.
  sum_freq = 0;
  for (ResultReklamId& id : d.ids) {
    // A negative weight would make the running sums fall back and the draw unfair; one that takes
    // the sum past what an int holds cannot be drawn either.
    if (id.freq < 0 || id.freq > std::numeric_limits<int>::max() - sum_freq) {
      log::Error("reklamIds: {} has the weight {}; it counts as 0", id.alias, id.freq);
      id.freq = 0;
    }
    sum_freq += id.freq;
    // An entry of weight 0 repeats the sum before it, which is why no number can land on it.
    id.freq2 = sum_freq;
    log::Info("{} freq: {}", id.alias, id.freq);
  }
  // With a sum of 0 no entry could match, so no number is asked for. The pointer leads into
  // reklamIds.ids, so the list must stay as it is until the drawn values are copied below.
  const ResultReklamId* drawn = sum_freq > 0 ? Draw(d.ids, os::EntropyRange(0, sum_freq)) : nullptr;

  WebReklamId::wait = d.wait;
  // The order of these two lines matters: waitfirst is written last and so wins on a first start.
  // With wait 3 and waitfirst 5 the counter becomes 5 on a first start and 3 otherwise; a value of
  // 0 or less leaves it alone.
  if (d.wait > 0) GameState::reklam_sayac = d.wait;
  if (d.waitfirst > 0 && Prefs::FirstStart()) GameState::reklam_sayac = d.waitfirst;
  GameState::unityintersfactor = d.unityintersfactor;
  GameState::unityintersfactor_android = d.unityintersfactor_android;
  GameState::unityintersfactor_ios = d.unityintersfactor_ios;
  TutorialCanvas::tutorial_enabled = d.tutorial_enabled;
  ApplySessionKeys(d);
  log::Info("++++ WAIT: {}", WebReklamId::wait);

  // A list without a weighted entry draws nothing: the last drawn identifiers stay, and the rest of
  // the document still applies (a document without ads is a valid one).
  if (drawn) {
    // Copied whole, so the drawn entry no longer depends on the list inside reklamIds.
    randomReklam = *drawn;
    randomAlias = drawn->alias;
    randomAndinters = drawn->andinters;
    randomUnityadsidand = drawn->unityadsidand;
    log::Info("randomReklam: {}", drawn->alias);
  } else {
    log::Warning("randomReklam: none, the document's \"ids\" has no entry with a weight");
  }
  // Set whether or not an entry was drawn, so a document without ads also ends the repeated
  // fetching.
  ready = true;

  // These are written without a test, so a key left out of the document switches its feature off
  // or sets 0. SocketStatsFreq and ScoreboardReklamBekle further down are taken only when above 0
  // and otherwise keep their values.
  GameState::BoostEnabled = d.boost;
  GameState::BoostTime = d.boosttime;
  GameState::BoostFactor = d.boostfactor;
  GameState::ExtraCaseEnabled = d.extracase;
  GameState::ExtraCaseCount = d.extracasecount;
  GameState::ExtraCaseTime = d.extracasetime;
  GameState::SocketStatsEnabled = d.SocketStatsEnabled;
  GameState::SocketStatsUrl = d.SocketStatsUrl;
  // "tps_button_disabled" (the in-level options' third-person button) and "analytics_http_enabled"
  // (and the analytics' jsonFetched flag) have no owner in this build yet: they stay in reklamIds
  // for the options screen and the analytics to read.
  ConfigApi::urlStatsApi = d.url_stats_api;
  RigidbodyFirstPersonController::analog_bunny_mult = d.analog_bunny_mult;
  if (d.SocketStatsFreq > 0.f) GameState::SocketStatsFreq = d.SocketStatsFreq;
  if (d.ScoreboardReklamBekle > 0.f) GameState::ScoreboardReklamBekle = d.ScoreboardReklamBekle;
  // The statistics socket and the video-ad manager, which restart with the new values, are not
  // part of this build yet.
  GameState::maxplayer = d.maxplayer;
  log::Info("reklamIds.controlid: {}", d.controlid);
  log::Info("reklamIds.forcecontrol: {}", TrueFalse(d.forcecontrol));
  // JumpForceKolaylastirPuan decides for the pair: when it is 0 or less, JumpForceKolaylastir is
  // ignored too and both keep their earlier values.
  if (d.JumpForceKolaylastirPuan > 0) {
    GameState::JumpForceKolaylastirPuan = d.JumpForceKolaylastirPuan;
    GameState::JumpForceKolaylastir = d.JumpForceKolaylastir;
    log::Info("GameState.JumpForceKolaylastirPuan: {}", GameState::JumpForceKolaylastirPuan);
    log::Info("GameState.JumpForceKolaylastir: {}", GameState::JumpForceKolaylastir);
  }
  return true;
}

void WebReklamId::Awake() {
  // One per process: a second one (a scene loaded again) removes itself.
  if (i && i.get() != this) {
    // Marks this object so that Start and OnDestroy return at once if they still run on it; it
    // then sends no requests and starts no timer.
    duplicate_ = true;
    engine().Destroy(&gameObject());
    return;
  }
  i = this;
  // The object has to survive scene changes, as its timer and requests run on past the scene that
  // made it.
  engine().DontDestroyOnLoad(&gameObject());
  if (!http) http = NewHttpClient();
}

void WebReklamId::Start() {
  if (duplicate_) return;
  // Both are asked for right away; the timer only picks up what has not arrived by its first tick.
  getRandomReklam();
  getServers();
  InvokeRepeating(kRetryTimer, kRetryFirstSeconds, kRetryEverySeconds, [this] { ReklamIdGetirKontrol(); });
}

void WebReklamId::OnDestroy() {
  if (duplicate_) return;
  // Requests in flight are cancelled with the client; none calls back.
  http.reset();
}

void WebReklamId::getRandomReklam() {
  if (!http) return;
  if (ConfigApi::urlMainConfig.empty()) {
    log::Warning("WebReklamId: no configuration host is set; nothing to fetch");
    return;
  }
  // The callback goes through a Ref because the answer may find this object already gone.
  Ref<WebReklamId> self(this);
  // A failure is logged by the client; the retry timer asks again.
  http->Get(ConfigApi::urlMainConfig, [self](const std::string& body) {
    if (WebReklamId* s = self.get()) s->ApplyAnswer(body);
  });
}

void WebReklamId::getServers() {
  if (!serverListFetch) {
    // Said once: the retry timer asks every 15 s.
    if (!warnedNoServerList_) log::Warning("getServers: no server-list fetch in this build");
    warnedNoServerList_ = true;
    return;
  }
  Ref<WebReklamId> self(this);
  serverListFetch([self] {
    if (WebReklamId* s = self.get()) s->ready2 = true;
  });
}

void WebReklamId::ReklamIdGetirKontrol() {
  // Each half has its own flag, so a late server list does not cause an applied document to be
  // fetched, and its entry drawn, a second time.
  if (!ready) {
    log::Info("ReklamIdGetirKontrol id yeniden cekiliyor - ready degil");
    getRandomReklam();
  } else {
    log::Info("ReklamIdGetirKontrol zaten ready");
  }
  if (!ready2) {
    log::Info("getServers cekiliyor - ready degil");
    getServers();
  } else {
    log::Info("getServers zaten ready");
  }
  // Tested after the requests, so a list that loads during this very tick already stops the timer;
  // one that arrives later stops it at the next tick. Until both flags are set the ticks go on.
  if (ready && ready2) CancelInvoke(kRetryTimer);
}

}  // namespace vn
