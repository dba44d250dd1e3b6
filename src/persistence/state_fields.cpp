/*
 * Reads and writes live game state and stored settings by dotted text name, with JSON as the
 * exchange type. A table built on first use holds one row per name, pairing a closure that decodes
 * JSON into the target with one that encodes the target back. A write finds the row, refuses it if
 * it has no setter, decodes into a temporary of the exact C++ type, and only then assigns the
 * field or calls the Prefs setter. Reasons for failure travel up as texts, where an empty text
 * means success, and the outer calls put the name in front.
 */
#include "persistence/state_fields.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <type_traits>

#include "persistence/prefs.h"
#include "state/game_state.h"

namespace vn {
namespace {

using json = nlohmann::json;

// The kind follows how the number was written: nlohmann parses 3 as an integer but 3.0 as a float,
// so 3.0 for an int field is refused as "a number with a fraction".
const char* JsonKind(const json& j) {
  switch (j.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "a boolean";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "an integer";
    case json::value_t::number_float: return "a number with a fraction";
    case json::value_t::string: return "a string";
    case json::value_t::array: return "an array";
    case json::value_t::object: return "an object";
    default: return "something else";
  }
}

// Reports only the kind of the offending value, as in "expected an integer, got a string". Range
// and enum errors in Decode quote the value themselves.
std::string Expected(const char* what, const json& got) { return std::string("expected ") + what + ", got " + JsonKind(got); }

// Decodes a JSON value into T; "" when it fits, else why not.
template <class T>
std::string Decode(const json& j, T& out) {
  if constexpr (std::is_same_v<T, bool>) {
    // Strict on purpose of type: the numbers 1 and 0 are not taken as true and false.
    if (!j.is_boolean()) return Expected("true or false", j);
    out = j.get<bool>();
  } else if constexpr (std::is_same_v<T, int>) {
    if (!j.is_number_integer()) return Expected("an integer", j);
    // The unsigned case is tested in its own type, because 18446744073709551615 read as int64_t
    // would wrap to -1 and pass. With a 32-bit int, 2147483647 fits and 2147483648 is refused.
    if (j.is_number_unsigned() ? j.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int>::max())
                               : (j.get<int64_t>() < std::numeric_limits<int>::min() ||
                                  j.get<int64_t>() > std::numeric_limits<int>::max()))
      return "integer " + j.dump() + " is out of range";
    out = j.get<int>();
  } else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
    // Integers are accepted here too, so 2 works for a float field as well as 2.0.
    if (!j.is_number()) return Expected("a number", j);
    const double v = j.get<double>();
    // A finite double such as 1e39 lies beyond float's largest value, about 3.4e38, so it is
    // refused before the cast. Loss of precision is accepted without an error, and doubles skip
    // this test.
    if (std::is_same_v<T, float> && std::isfinite(v) && std::fabs(v) > std::numeric_limits<float>::max())
      return "number " + j.dump() + " is out of range";
    out = static_cast<T>(v);
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!j.is_string()) return Expected("a string", j);
    out = j.get<std::string>();
  } else if constexpr (std::is_enum_v<T>) {
    // Joined before the type check because both error texts below list the allowed members.
    std::string members;
    for (std::string_view m : EnumNames<T>::names) members += (members.empty() ? "" : ", ") + std::string(m);
    if (!j.is_string()) return Expected(("one of " + members).c_str(), j);
    if (!TryParseEnum(j.get<std::string>(), out))
      return "'" + j.get<std::string>() + "' is not one of " + members;
  } else {
    // The condition depends on T, so it fires only when Decode is instantiated for an unsupported
    // type. A plain false could stop the build even without such a use.
    static_assert(std::is_void_v<T>, "no decoder for this type");
  }
  return {};
}

// Enums leave as member names, the form Decode accepts, so a value read can be written back. A
// float widens to double on the way, so 0.1f comes out as about 0.10000000149.
template <class T>
json Encode(const T& v) {
  if constexpr (std::is_enum_v<T>)
    return std::string(EnumName(v));
  else
    return v;
}

// One row of the table, with the target's type hidden inside the closures. `set` returns "" on
// success or the reason for refusal, and must be tested for null first, since calling an empty
// std::function throws.
struct Entry {
  std::string name;
  std::function<std::string(const json&)> set;  // null: read-only
  std::function<json()> get;
};

// A GameState field, set in place.
template <class T>
Entry Field(std::string name, T& field) {
  // Both closures keep a reference to the field, not a copy, and the table lives until the program
  // ends. Pass only objects with static lifetime, as the GameState members here are.
  return {std::move(name),
          [&field](const json& j) {
            // Decoding goes to a temporary so that a refused value leaves the field as it was.
            T v{};
            std::string e = Decode(j, v);
            if (e.empty()) field = std::move(v);
            return e;
          },
          [&field] { return Encode(field); }};
}

// A Prefs property through its getter and setter.
template <class T, class Get, class Set>
Entry Property(std::string name, Get get, Set set) {
  // Success means that the setter was called, not that the value was kept unchanged: a setter may
  // apply rules of its own, such as the nick limit, so a read afterwards can differ from what was
  // written.
  return {std::move(name),
          [set](const json& j) {
            T v{};
            std::string e = Decode(j, v);
            if (e.empty()) set(v);
            return e;
          },
          [get] { return Encode(T(get())); }};
}

// The null setter is what marks the row as read-only for SetStateValue.
template <class Get>
Entry ReadOnly(std::string name, Get get) {
  return {std::move(name), nullptr, [get] { return json(get()); }};
}

// A field or property can be reached by name only if it has a row here. Names must be unique,
// because Find stops at the first match, and the GameState rows must stay above the Prefs rows,
// because StateFieldNames reports them in this order.
std::vector<Entry> MakeEntries() {
  using G = GameState;
  std::vector<Entry> e;
  // What is played.
  e.push_back(Field("GameState.OyunMode", G::OyunMode));
  e.push_back(Field("GameState.ParkourMap", G::ParkourMap));
  e.push_back(Field("GameState.InfiniteMap", G::InfiniteMap));
  e.push_back(Field("GameState.SpeedrunMap", G::SpeedrunMap));
  e.push_back(Field("GameState.mapIdx", G::mapIdx));
  e.push_back(Field("GameState.OyunSeviye", G::OyunSeviye));
  e.push_back(Field("GameState.randomMap", G::randomMap));
  e.push_back(Field("GameState.KutuCesidi", G::KutuCesidi));
  // Run flags.
  e.push_back(Field("GameState.gameStarted", G::gameStarted));
  e.push_back(Field("GameState.b_levelTamamlandi", G::b_levelTamamlandi));
  e.push_back(Field("GameState.b_casualBaslangicAyarlandi", G::b_casualBaslangicAyarlandi));
  e.push_back(Field("GameState.Paused", G::Paused));
  e.push_back(Field("GameState.TapMode", G::TapMode));
  e.push_back(Field("GameState.SurfSliding", G::SurfSliding));
  e.push_back(Field("GameState.DieOnLevelComplete", G::DieOnLevelComplete));
  e.push_back(Field("GameState.LastPlane", G::LastPlane));
  e.push_back(Field("GameState.scoreBoardRewarded", G::scoreBoardRewarded));
  e.push_back(Field("GameState.JumpForceCarpan", G::JumpForceCarpan));
  // Assigns the cache alone and stores nothing. Prefs.ControlType goes through the setter instead.
  e.push_back(Field("GameState.ControlTypeCache", G::ControlTypeCache));
  e.push_back(Field("GameState.b_SurfModeAnim", G::b_SurfModeAnim));
  e.push_back(Field("GameState.b_SurfModeFizik", G::b_SurfModeFizik));
  e.push_back(Field("GameState.downRandomSky", G::downRandomSky));
  e.push_back(Field("GameState.ActiveBoost", G::ActiveBoost));
  e.push_back(Field("GameState.ServerScore", G::ServerScore));
  e.push_back(Field("GameState.ScoreboardRandom", G::ScoreboardRandom));
  // Remote-tunable values.
  e.push_back(Field("GameState.reklam_sayac", G::reklam_sayac));
  e.push_back(Field("GameState.reklam_beklendi", G::reklam_beklendi));
  e.push_back(Field("GameState.BoostEnabled", G::BoostEnabled));
  e.push_back(Field("GameState.BoostTime", G::BoostTime));
  e.push_back(Field("GameState.BoostFactor", G::BoostFactor));
  e.push_back(Field("GameState.ExtraCaseEnabled", G::ExtraCaseEnabled));
  e.push_back(Field("GameState.ExtraCaseCount", G::ExtraCaseCount));
  e.push_back(Field("GameState.ExtraCaseTime", G::ExtraCaseTime));
  e.push_back(Field("GameState.SocketStatsEnabled", G::SocketStatsEnabled));
  e.push_back(Field("GameState.SocketStatsUrl", G::SocketStatsUrl));
  e.push_back(Field("GameState.SocketStatsFreq", G::SocketStatsFreq));
  e.push_back(Field("GameState.ScoreboardReklamBekle", G::ScoreboardReklamBekle));
  e.push_back(Field("GameState.maxplayer", G::maxplayer));
  e.push_back(Field("GameState.JumpForceKolaylastir", G::JumpForceKolaylastir));
  e.push_back(Field("GameState.JumpForceKolaylastirPuan", G::JumpForceKolaylastirPuan));
  e.push_back(Field("GameState.ChartboostGosterimOran", G::ChartboostGosterimOran));
  e.push_back(Field("GameState.UpdateDurum", G::UpdateDurum));
  // Online session.
  e.push_back(Field("GameState.ServerURL", G::ServerURL));
  e.push_back(Field("GameState.ServerName", G::ServerName));
  e.push_back(Field("GameState.ServerRoom", G::ServerRoom));
  // A plain assignment, without the length limit and the storing that Prefs.ServerNick brings.
  e.push_back(Field("GameState.ServerNick", G::ServerNick));
  e.push_back(Field("GameState.ServerTime", G::ServerTime));
  e.push_back(Field("GameState.ServerTimeChecked", G::ServerTimeChecked));
  e.push_back(Field("GameState.totalOnline", G::totalOnline));
  e.push_back(Field("GameState.installerName", G::installerName));
  e.push_back(Field("GameState.AdShowSession", G::AdShowSession));
  e.push_back(Field("GameState.AdCallbackSession", G::AdCallbackSession));
  e.push_back(Field("GameState.IsAndroid", G::IsAndroid));

  using P = Prefs;
  // T is spelled out on these rows because it cannot be deduced from the accessors. It decides
  // which JSON values Decode accepts, so it has to suit both the getter's result and the setter's
  // parameter.
  e.push_back(Property<float>("Prefs.Sensivity", P::Sensivity, P::SetSensivity));
  e.push_back(Property<float>("Prefs.Fov", P::Fov, P::SetFov));
  e.push_back(Property<ControlTypes>("Prefs.ControlType", P::ControlType, P::SetControlType));
  e.push_back(Property<std::string>("Prefs.ServerNick", P::ServerNick, P::SetServerNick));
  e.push_back(Property<std::string>("Prefs.SelectedFlag", P::SelectedFlag, P::SetSelectedFlag));
  e.push_back(Property<bool>("Prefs.btn180Enabled", P::btn180Enabled, P::Setbtn180Enabled));
  e.push_back(Property<bool>("Prefs.HideGuiEnabled", P::HideGuiEnabled, P::SetHideGuiEnabled));
  e.push_back(Property<bool>("Prefs.InGameHintsDisabled", P::InGameHintsDisabled, P::SetInGameHintsDisabled));
  e.push_back(Property<bool>("Prefs.IsMinimapDisabled", P::IsMinimapDisabled, P::SetIsMinimapDisabled));
  e.push_back(Property<bool>("Prefs.FreeWheelSpended", P::FreeWheelSpended, P::SetFreeWheelSpended));
  e.push_back(Property<bool>("Prefs.controls160Reset", P::controls160Reset, P::Setcontrols160Reset));
  e.push_back(Property<bool>("Prefs.FovChanged", P::FovChanged, P::SetFovChanged));
  // Tools pass the logical value; any inverted or textual storage stays inside Prefs.
  e.push_back(Property<bool>("Prefs.Golge", P::Golge, P::SetGolge));
  e.push_back(Property<bool>("Prefs.FirstStart", P::FirstStart, P::SetFirstStart));
  e.push_back(Property<bool>("Prefs.FirstStartSent", P::FirstStartSent, P::SetFirstStartSent));
  e.push_back(Property<bool>("Prefs.TutorialStatus", P::TutorialStatus, P::SetTutorialStatus));
  e.push_back(Property<bool>("Prefs.BoostCaseGiven", P::BoostCaseGiven, P::SetBoostCaseGiven));
  e.push_back(Property<bool>("Prefs.ConsoleMode", P::ConsoleMode, P::SetConsoleMode));
  e.push_back(Property<int>("Prefs.InGameHintsSayac", P::InGameHintsSayac, P::SetInGameHintsSayac));
  e.push_back(Property<int>("Prefs.ExtraCase", P::ExtraCase, P::SetExtraCase));
  e.push_back(Property<int>("Prefs.ExtraCaseSonGosterilme", P::ExtraCaseSonGosterilme, P::SetExtraCaseSonGosterilme));
  e.push_back(Property<int>("Prefs.BoostCaseTimer", P::BoostCaseTimer, P::SetBoostCaseTimer));
  e.push_back(Property<int>("Prefs.LuckyWheelTimer", P::LuckyWheelTimer, P::SetLuckyWheelTimer));
  e.push_back(Property<int>("Prefs.BoostCaseCount", P::BoostCaseCount, P::SetBoostCaseCount));
  e.push_back(Property<int>("Prefs.GamesWon", P::GamesWon, P::SetGamesWon));
  e.push_back(Property<int>("Prefs.MinuteTotal", P::MinuteTotal, P::SetMinuteTotal));
  e.push_back(Property<int>("Prefs.MapEnterTotal", P::MapEnterTotal, P::SetMapEnterTotal));
  e.push_back(Property<int>("Prefs.TotalSession", P::TotalSession, P::SetTotalSession));
  e.push_back(Property<int>("Prefs.AdShowTotal", P::AdShowTotal, P::SetAdShowTotal));
  e.push_back(Property<int>("Prefs.AdCallbackTotal", P::AdCallbackTotal, P::SetAdCallbackTotal));
  // The quest rows work on the current UTC day's keys, so a count set just before midnight UTC is
  // no longer the one read just after it.
  e.push_back(Property<int>("Prefs.QuestDailyScore", P::QuestDailyScore, P::SetQuestDailyScore));
  e.push_back(Property<int>("Prefs.QuestDailyGameCount", P::QuestDailyGameCount, P::SetQuestDailyGameCount));
  e.push_back(Property<int>("Prefs.QuestDailyLevelComplete", P::QuestDailyLevelComplete, P::SetQuestDailyLevelComplete));
  e.push_back(Property<int>("Prefs.QuestDailyPlayTime", P::QuestDailyPlayTime, P::SetQuestDailyPlayTime));
  e.push_back(Property<int>("Prefs.QuestDailyScore_Complete", P::QuestDailyScore_Complete,
                            P::SetQuestDailyScore_Complete));
  e.push_back(Property<int>("Prefs.QuestDailyGameCount_Complete", P::QuestDailyGameCount_Complete,
                            P::SetQuestDailyGameCount_Complete));
  e.push_back(Property<int>("Prefs.QuestDailyLevelComplete_Complete", P::QuestDailyLevelComplete_Complete,
                            P::SetQuestDailyLevelComplete_Complete));
  e.push_back(Property<int>("Prefs.QuestDailyPlayTime_Complete", P::QuestDailyPlayTime_Complete,
                            P::SetQuestDailyPlayTime_Complete));
  // Reading can have an effect: the first read of the install id makes and stores it.
  e.push_back(ReadOnly("Prefs.Guid", P::Guid));
  e.push_back(ReadOnly("Prefs.GuidSub", P::GuidSub));
  return e;
}

// Built on the first call, which C++ guarantees happens once even with several threads. The rows
// hold references and functions, not values, so the moment of building does not freeze any state.
const std::vector<Entry>& Entries() {
  static const std::vector<Entry> entries = MakeEntries();
  return entries;
}

// Exact, case-sensitive match on the full name, prefix included. The returned pointer stays valid
// because the table is const once built.
const Entry* Find(std::string_view name) {
  for (const Entry& e : Entries())
    if (e.name == name) return &e;
  return nullptr;
}

std::string Unknown(std::string_view name) {
  // rfind with position 0 tests the start of the text only. "Pref.Fov" gets the hint about
  // prefixes, while "Prefs.fov" gets the second text.
  if (name.rfind("GameState.", 0) != 0 && name.rfind("Prefs.", 0) != 0)
    return "unknown state name '" + std::string(name) + "': names start with \"GameState.\" or \"Prefs.\"";
  return "unknown state name '" + std::string(name) + "' (not a field of a simple type)";
}

}  // namespace

// `error` is written only on failure, so a caller that reuses the string must go by the return
// value.
bool SetStateValue(std::string_view name, const json& value, std::string& error) {
  const Entry* e = Find(name);
  if (!e) {
    error = Unknown(name);
    return false;
  }
  if (!e->set) {
    error = std::string(name) + " is read-only";
    return false;
  }
  const std::string why = e->set(value);
  if (!why.empty()) {
    error = std::string(name) + ": " + why;
    return false;
  }
  return true;
}

// Works for read-only rows as well. For an unknown name `value` keeps what it held.
bool GetStateValue(std::string_view name, json& value, std::string& error) {
  const Entry* e = Find(name);
  if (!e) {
    error = Unknown(name);
    return false;
  }
  value = e->get();
  return true;
}

// New texts are appended to `errors`; earlier ones are not cleared. An empty object succeeds and
// changes nothing.
bool SetStateValues(const json& values, std::vector<std::string>& errors) {
  if (!values.is_object()) {
    errors.push_back("state: " + Expected("an object of names and values", values));
    return false;
  }
  // There is no rollback: if the second of three members fails, the first and third stay applied
  // and the result is false.
  bool all = true;
  // nlohmann::json keeps object members sorted by name, not as written, so "GameState." members
  // are applied before "Prefs." ones. When both ControlTypeCache and Prefs.ControlType are given,
  // the Prefs setter therefore runs last.
  for (const auto& [name, v] : values.items()) {
    std::string error;
    if (!SetStateValue(name, v, error)) {
      errors.push_back(std::move(error));
      all = false;
    }
  }
  return all;
}

// The read-only names are listed too, although SetStateValue refuses them.
std::vector<std::string> StateFieldNames() {
  std::vector<std::string> out;
  for (const Entry& e : Entries()) out.push_back(e.name);
  return out;
}

}  // namespace vn
