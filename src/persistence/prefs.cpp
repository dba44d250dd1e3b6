#include "persistence/prefs.h"

#include <fmt/format.h>

#include <chrono>
#include <ctime>

#include "persistence/cached_prefs.h"
#include "platform/log.h"
#include "platform/os.h"
#include "platform/services.h"
#include "state/game_state.h"
#include "state/game_utils.h"

namespace vn {
namespace {

// "Player" ids and the "fail: " device ids use five digits: 10000 to 99998. They come from the
// system's entropy, not the session's Random: whether a nick still has to be made depends on the
// player data, and a draw taken only in a fresh data folder would shift every later draw of a
// recorded session (and two installs with the same seed would get the same nick).
std::string FiveDigits() { return std::to_string(os::EntropyRange(10000, 99999)); }

bool IntFlag(PInt key) { return CachedPrefs::GetInt(key, 0) == 1; }
void SetIntFlag(PInt key, bool v) { CachedPrefs::SetInt(key, v ? 1 : 0); }

// Length of the well-formed UTF-8 character at the start of `s`, or 0 when it is not one (a stray
// continuation byte, a lead byte that is never used, an overlong form, a surrogate, a code point past
// U+10FFFF, or a sequence cut short). `bad` is then the length of the ill-formed piece: the lead
// byte and the continuation bytes that could still have belonged to it, so that a cut-short
// sequence reads as one broken character and not as several.
size_t Utf8Char(std::string_view s, size_t& bad) {
  const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = b(0);
  bad = 1;
  if (c < 0x80) return 1;
  size_t len = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;  // shorter forms are overlong
    if (c == 0xED) hi = 0x9F;  // U+D800..U+DFFF are surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;  // overlong
    if (c == 0xF4) hi = 0x8F;  // past U+10FFFF
  } else {
    return 0;  // 0x80..0xC1 and 0xF5..0xFF never start a character
  }
  for (size_t i = 1; i < len; ++i) {
    if (i >= s.size()) return 0;
    const unsigned char lower = i == 1 ? lo : 0x80, upper = i == 1 ? hi : 0xBF;
    if (b(i) < lower || b(i) > upper) return 0;
    bad = i + 1;
  }
  return len;
}

}  // namespace

// Cuts a nick to `max` characters. Nicks travel in JSON, where only well-formed UTF-8 can go, so
// the cut falls between characters, never inside one, and every ill-formed piece is replaced by
// U+FFFD and counts as one character like any other.
std::string CutToCharacters(std::string_view s, size_t max) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  size_t chars = 0;
  for (size_t i = 0; i < s.size() && chars < max; ++chars) {
    size_t bad = 0;
    const size_t len = Utf8Char(s.substr(i), bad);
    if (len) {
      out.append(s.substr(i, len));
      i += len;
    } else {
      out.append(kReplacement);
      i += bad;
    }
  }
  return out;
}

namespace {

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
    uint8_t bytes[16];
    // From the system's entropy: the install id must differ per install whatever the seed, and
    // making it must not take a draw from the session's Random (see FiveDigits).
    os::EntropyBytes(bytes);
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
