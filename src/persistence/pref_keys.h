#pragma once
// The preference keys. Each key is an enumeration member and is stored under the member's name,
// spelled exactly; the enumeration values are never stored. The lists below make both the members
// and their texts, so the two cannot drift apart. Renaming a member renames a stored key: players
// would lose that value.
#include <array>
#include <cstdint>

#include "platform/registry.h"

// String entries.
#define VN_PSTRING_KEYS(X) \
  X(ControlTypeStr)        \
  X(inventory)             \
  X(kayittarihi)           \
  X(ServerNick)            \
  X(userid)                \
  X(Guid)                  \
  X(Pref_SelectedFlag)     \
  X(voted)                 \
  X(b_music)               \
  X(b_fx)                  \
  X(GameLang)              \
  X(ConsoleMode)

// Integer entries.
#define VN_PINT_KEYS(X)              \
  X(InGameHintsDisabled)             \
  X(IsMinimapDisabled)               \
  X(FreeWheelSpended)                \
  X(FirstStart)                      \
  X(InGameHintsSayac)                \
  X(ControlType)                     \
  X(btn180Enabled)                   \
  X(HideGuiEnabled)                  \
  X(controls160Reset)                \
  X(FovChanged)                      \
  X(ExtraCase)                       \
  X(ExtraCaseSonGosterilme)          \
  X(coin)                            \
  X(toplam_puan)                     \
  X(toplam_oyun)                     \
  X(toplam_sure)                     \
  X(BoostCaseTimer)                  \
  X(LuckyWheelTimer)                 \
  X(BoostCaseCount)                  \
  X(BoostCaseGiven)                  \
  X(GamesWon)                        \
  X(MinuteTotal)                     \
  X(MapEnterTotal)                   \
  X(TotalSession)                    \
  X(AdShowTotal)                     \
  X(AdCallbackTotal)                 \
  X(VoteShown)                       \
  X(wheelcredit)                     \
  X(WheelCreditSonEklenme)           \
  X(WheelCreditBonusSonEklenme)      \
  X(aktifbicak)                      \
  X(aktifeldiven)                    \
  X(aktifCape)                       \
  X(aktifPlayerEffect)               \
  X(aktifbicakinvindex)              \
  X(aktifeldiveninvindex)            \
  X(aktifCapeSiraIdx)                \
  X(aktifPlayerEffectSiraIdx)        \
  X(opt_aa)                          \
  X(OperationTamamlandiSafeBounce)   \
  X(hiTime)                          \
  X(hiScore)                         \
  X(MorvikInstalled)                 \
  X(GameLangId)                      \
  X(version)                         \
  X(opt_golge)                       \
  X(RewardedReklamSonIzlenme)        \
  X(BoosterSonGosterilme)

// Float entries.
#define VN_PFLOAT_KEYS(X) \
  X(opt_sens)             \
  X(opt_Fov)

// Booleans kept as string entries "True" / "False".
#define VN_PBOOL_KEYS(X) \
  X(FirstStart)          \
  X(TutorialStatus)

// The daily quests; their names are part of the keys of the day's counters.
#define VN_QUEST_TYPES(X) \
  X(DailyLevelComplete)   \
  X(DailyScore)           \
  X(DailyGameCount)       \
  X(DailyPlayTime)

#define VN_KEY_MEMBER(n) n,
#define VN_KEY_NAME(n) #n,

namespace vn {

enum class PString : int32_t { VN_PSTRING_KEYS(VN_KEY_MEMBER) };
enum class PInt : int32_t { VN_PINT_KEYS(VN_KEY_MEMBER) };
enum class PFloat : int32_t { VN_PFLOAT_KEYS(VN_KEY_MEMBER) };
enum class PBool : int32_t { VN_PBOOL_KEYS(VN_KEY_MEMBER) };
enum class QuestType : int32_t { VN_QUEST_TYPES(VN_KEY_MEMBER) };

template <>
struct EnumNames<PString> {
  static constexpr std::array names{VN_PSTRING_KEYS(VN_KEY_NAME)};
};
template <>
struct EnumNames<PInt> {
  static constexpr std::array names{VN_PINT_KEYS(VN_KEY_NAME)};
};
template <>
struct EnumNames<PFloat> {
  static constexpr std::array names{VN_PFLOAT_KEYS(VN_KEY_NAME)};
};
template <>
struct EnumNames<PBool> {
  static constexpr std::array names{VN_PBOOL_KEYS(VN_KEY_NAME)};
};
template <>
struct EnumNames<QuestType> {
  static constexpr std::array names{VN_QUEST_TYPES(VN_KEY_NAME)};
};

static_assert(EnumNames<PString>::names.size() == 12);
static_assert(EnumNames<PInt>::names.size() == 48);
static_assert(static_cast<int>(PInt::BoosterSonGosterilme) == 47);

}  // namespace vn

#undef VN_KEY_MEMBER
#undef VN_KEY_NAME
