#include "persistence/prefs.h"

#include <fmt/format.h>

#include <chrono>
#include <ctime>

#include "persistence/cached_prefs.h"
#include "platform/log.h"
#include "platform/os.h"
#include "platform/random.h"
#include "platform/services.h"
#include "state/game_state.h"
#include "state/game_utils.h"

namespace vn {
namespace {

// "Player" ids and the "fail: " device ids use five digits: 10000 to 99998.
std::string FiveDigits() { return std::to_string(Random::Range(10000, 99999)); }

bool IntFlag(PInt key) { return CachedPrefs::GetInt(key, 0) == 1; }
void SetIntFlag(PInt key, bool v) { CachedPrefs::SetInt(key, v ? 1 : 0); }

// Cuts a nick to `max` characters. Nicks are UTF-8 and travel in JSON, so the cut falls between
// characters, never inside one.
std::string CutToCharacters(std::string_view s, size_t max) {
  size_t chars = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if ((c & 0xC0) == 0x80) continue;  // continuation byte
    if (chars == max) return std::string(s.substr(0, i));
    ++chars;
  }
  return std::string(s);
}

std::string Base64(const unsigned char* p, size_t n) {
  static constexpr char abc[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < n; i += 3) {
    const uint32_t b0 = p[i];
    const uint32_t b1 = i + 1 < n ? p[i + 1] : 0;
    const uint32_t b2 = i + 2 < n ? p[i + 2] : 0;
    const uint32_t v = (b0 << 16) | (b1 << 8) | b2;
    out += abc[(v >> 18) & 63];
    out += abc[(v >> 12) & 63];
    out += i + 1 < n ? abc[(v >> 6) & 63] : '=';
    out += i + 2 < n ? abc[v & 63] : '=';
  }
  return out;
}

std::tm UtcNow(std::chrono::system_clock::time_point now) {
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  gmtime_r(&t, &tm);
  return tm;
}

}  // namespace

// ---------------------------------------------------------------- settings

float Prefs::Sensivity() { return CachedPrefs::GetFloat(PFloat::opt_sens, 0.f); }
void Prefs::SetSensivity(float v) { CachedPrefs::SetFloat(PFloat::opt_sens, v); }
float Prefs::Fov() { return CachedPrefs::GetFloat(PFloat::opt_Fov, 0.f); }
void Prefs::SetFov(float v) { CachedPrefs::SetFloat(PFloat::opt_Fov, v); }

ControlTypes Prefs::ControlType() {
  const int v = CachedPrefs::GetInt(PInt::ControlType, 0);
  ControlTypes t = ControlTypes::SplitTouch;
  if (v >= 0 && v < EnumCount<ControlTypes>()) {
    t = static_cast<ControlTypes>(v);
  } else {
    log::Error("prefs: stored ControlType {} is no control scheme; using SplitTouch", v);
  }
  GameState::ControlTypeCache = t;
  return t;
}

void Prefs::SetControlType(ControlTypes v) {
  CachedPrefs::SetInt(PInt::ControlType, static_cast<int>(v));
  CachedPrefs::SetString(PString::ControlTypeStr, EnumName(v));
  GameState::ControlTypeCache = v;
}

std::string Prefs::ServerNick() {
  std::string nick = CachedPrefs::GetString(PString::ServerNick, "");
  if (nick.empty()) {
    nick = "Player" + FiveDigits();
    CachedPrefs::SetString(PString::ServerNick, nick);
    GameState::ServerNick = nick;
  }
  return nick;
}

void Prefs::SetServerNick(std::string_view v) {
  if (v.empty()) return;
  const std::string nick = CutToCharacters(v, kNickMax);
  CachedPrefs::SetString(PString::ServerNick, nick);
  GameState::ServerNick = nick;
}

std::string Prefs::SelectedFlag() { return CachedPrefs::GetString(PString::Pref_SelectedFlag, ""); }
void Prefs::SetSelectedFlag(std::string_view v) { CachedPrefs::SetString(PString::Pref_SelectedFlag, v); }

bool Prefs::btn180Enabled() { return IntFlag(PInt::btn180Enabled); }
void Prefs::Setbtn180Enabled(bool v) { SetIntFlag(PInt::btn180Enabled, v); }
bool Prefs::HideGuiEnabled() { return IntFlag(PInt::HideGuiEnabled); }
void Prefs::SetHideGuiEnabled(bool v) { SetIntFlag(PInt::HideGuiEnabled, v); }
bool Prefs::InGameHintsDisabled() { return IntFlag(PInt::InGameHintsDisabled); }
void Prefs::SetInGameHintsDisabled(bool v) { SetIntFlag(PInt::InGameHintsDisabled, v); }
bool Prefs::IsMinimapDisabled() { return IntFlag(PInt::IsMinimapDisabled); }
void Prefs::SetIsMinimapDisabled(bool v) { SetIntFlag(PInt::IsMinimapDisabled, v); }
bool Prefs::FreeWheelSpended() { return IntFlag(PInt::FreeWheelSpended); }
void Prefs::SetFreeWheelSpended(bool v) { SetIntFlag(PInt::FreeWheelSpended, v); }
bool Prefs::controls160Reset() { return IntFlag(PInt::controls160Reset); }
void Prefs::Setcontrols160Reset(bool v) { SetIntFlag(PInt::controls160Reset, v); }
bool Prefs::FovChanged() { return IntFlag(PInt::FovChanged); }
void Prefs::SetFovChanged(bool v) { SetIntFlag(PInt::FovChanged, v); }

bool Prefs::Golge() { return CachedPrefs::GetInt(PInt::opt_golge, 0) == 0; }
void Prefs::SetGolge(bool v) { CachedPrefs::SetInt(PInt::opt_golge, v ? 0 : 1); }
bool Prefs::FirstStart() { return CachedPrefs::GetInt(PInt::FirstStart, 0) == 0; }
void Prefs::SetFirstStart(bool v) { CachedPrefs::SetInt(PInt::FirstStart, v ? 0 : 1); }
bool Prefs::FirstStartSent() { return CachedPrefs::GetBool(PBool::FirstStart, false); }
void Prefs::SetFirstStartSent(bool v) { CachedPrefs::SetBool(PBool::FirstStart, v); }
bool Prefs::TutorialStatus() { return CachedPrefs::GetBool(PBool::TutorialStatus, false); }
void Prefs::SetTutorialStatus(bool v) { CachedPrefs::SetBool(PBool::TutorialStatus, v); }
bool Prefs::BoostCaseGiven() { return CachedPrefs::GetInt(PInt::BoostCaseGiven, 0) == 2; }
void Prefs::SetBoostCaseGiven(bool v) { CachedPrefs::SetInt(PInt::BoostCaseGiven, v ? 2 : 1); }
bool Prefs::ConsoleMode() { return CachedPrefs::GetString(PString::ConsoleMode, "") == "True"; }
void Prefs::SetConsoleMode(bool v) { CachedPrefs::SetString(PString::ConsoleMode, v ? "True" : "False"); }

// ---------------------------------------------------------------- counters

#define VN_INT_PROPERTY(name)                                                 \
  int Prefs::name() { return CachedPrefs::GetInt(PInt::name, 0); }           \
  void Prefs::Set##name(int v) { CachedPrefs::SetInt(PInt::name, v); }

VN_INT_PROPERTY(InGameHintsSayac)
VN_INT_PROPERTY(ExtraCase)
VN_INT_PROPERTY(ExtraCaseSonGosterilme)
VN_INT_PROPERTY(BoostCaseTimer)
VN_INT_PROPERTY(LuckyWheelTimer)
VN_INT_PROPERTY(BoostCaseCount)
VN_INT_PROPERTY(GamesWon)
VN_INT_PROPERTY(MinuteTotal)
VN_INT_PROPERTY(MapEnterTotal)
VN_INT_PROPERTY(TotalSession)
VN_INT_PROPERTY(AdShowTotal)
VN_INT_PROPERTY(AdCallbackTotal)
#undef VN_INT_PROPERTY

// ---------------------------------------------------------------- daily quests

std::string Prefs::QuestKey(QuestType type, bool complete) {
  const std::tm d = UtcNow(GameUtils::Now());
  return fmt::format("{:02}{:02}{:04}{}{}", d.tm_mday, d.tm_mon + 1, d.tm_year + 1900, EnumName(type),
                     complete ? "_comp" : "");
}

int Prefs::Quest(QuestType type) { return CachedPrefs::GetIntDyna(QuestKey(type), 0); }
void Prefs::SetQuest(QuestType type, int v) { CachedPrefs::SetIntDyna(QuestKey(type), v); }
int Prefs::QuestComplete(QuestType type) { return CachedPrefs::GetIntDyna(QuestKey(type, true), 0); }
void Prefs::SetQuestComplete(QuestType type, int v) { CachedPrefs::SetIntDyna(QuestKey(type, true), v); }

#define VN_QUEST_PROPERTY(type)                                                             \
  int Prefs::Quest##type() { return Quest(QuestType::type); }                               \
  void Prefs::SetQuest##type(int v) { SetQuest(QuestType::type, v); }                       \
  int Prefs::Quest##type##_Complete() { return QuestComplete(QuestType::type); }            \
  void Prefs::SetQuest##type##_Complete(int v) { SetQuestComplete(QuestType::type, v); }

VN_QUEST_PROPERTY(DailyScore)
VN_QUEST_PROPERTY(DailyGameCount)
VN_QUEST_PROPERTY(DailyLevelComplete)
VN_QUEST_PROPERTY(DailyPlayTime)
#undef VN_QUEST_PROPERTY

// ---------------------------------------------------------------- identity

std::string Prefs::Guid() {
  std::string g = CachedPrefs::GetString(PString::Guid, "");
  if (g.empty()) {
    unsigned char bytes[16];
    for (auto& b : bytes) b = static_cast<unsigned char>(Random::Range(0, 256));
    g = Base64(bytes, sizeof bytes);
    CachedPrefs::SetString(PString::Guid, g);
  }
  return g;
}

std::string Prefs::GuidSub() { return Guid().substr(0, 12); }

std::string Prefs::DeviceID() {
  log::Info("DeviceID fuction start: ");
  const GameServices& services = GameServices::Current();
  if (services.IsSignedIn()) {
    std::string id = services.LocalUserId();
    if (id.size() > 5) return id;
  }
  log::Info("+++ DeviceID() Android api start: ");
  const os::TextResult android = os::AndroidSecureSetting("android_id");
  if (android.ok) {
    log::Info("{}", android.value);
    log::Info("--- DeviceID() Android api call result: {}", android.value);
    return android.value;
  }
  const os::TextResult device = os::DeviceUniqueIdentifier();
  if (device.ok) return device.value;
  log::Error("{}", android.error);
  log::Error("{}", device.error);
  return "fail: " + FiveDigits();
}

std::string Prefs::RealDeviceID() {
  log::Info("RealDeviceID: ");
  const os::TextResult android = os::AndroidSecureSetting("android_id");
  if (!android.ok) {
    log::Error("{}", android.error);
    return "fail: " + FiveDigits();
  }
  log::Info("--- DeviceID() Android: {}", android.value);
  return android.value;
}

void Prefs::SetAppInstalled(std::string_view app, bool installed) {
  CachedPrefs::SetIntDyna(std::string(app) + "_installed", installed ? 1 : 0);
}

bool Prefs::GetAppInstalled(std::string_view app) {
  return CachedPrefs::GetIntDyna(std::string(app) + "_installed", 0) == 1;
}

// ---------------------------------------------------------------- registration

void Kullanici::KayitKontrol() {
  if (CachedPrefs::GetString(PString::kayittarihi, "").empty()) {
    const auto now = GameUtils::Now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    // Ten-thousandths of the second, whatever the clock's own resolution.
    const auto sub = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() % 1000000;
    const int frac = static_cast<int>((sub < 0 ? sub + 1000000 : sub) / 100);
    CachedPrefs::SetString(PString::kayittarihi,
                           fmt::format("{:04}{:02}{:02}{:02}{:02}{:02}{:04}", tm.tm_year + 1900, tm.tm_mon + 1,
                                       tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, frac));
  }
  KayitTarihi = CachedPrefs::GetString(PString::kayittarihi, "");
  log::Info("kayittarihi:{}", KayitTarihi);
}

}  // namespace vn
