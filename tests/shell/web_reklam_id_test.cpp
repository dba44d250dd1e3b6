// The remote configuration: the document read key by key, applied in its order with its conditions,
// the weighted draw of the advertising entry, and the retry timer over engine frames.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "persistence/prefs.h"
#include "platform/log.h"
#include "platform/random.h"
#include "shell_fixture.h"
#include "support/child_process.h"

namespace vn {
namespace {

using testing::ShellTest;

// A document carrying every key, with values that differ from every default.
const char* kFullDocument = R"(  {
  "ids": [
    {"freq": 2, "alias": "main", "andinters": "and-i", "andreward": "and-r", "iosinters": "ios-i",
     "iosreward": "ios-r", "unityadsidand": "ua-and", "unityadsidios": "ua-ios"}
  ],
  "wait": 45, "waitfirst": 0,
  "unityintersfactor": 0.5, "unityintersfactor_android": 0.25, "unityintersfactor_ios": 0.75,
  "tutorial_enabled": false, "reset_playerinfosent": false, "failtime": 9.5,
  "boost": true, "boosttime": 120, "boostfactor": 2.5,
  "extracase": false, "extracasecount": 7, "extracasetime": 30,
  "SocketStatsEnabled": true, "SocketStatsUrl": "ws://stats.test:1/socket.io/?EIO=4&transport=websocket",
  "tps_button_disabled": true, "url_stats_api": "https://stats.test/api", "analytics_http_enabled": true,
  "analog_bunny_mult": 1.25, "SocketStatsFreq": 4.0, "ScoreboardReklamBekle": 2.0,
  "maxplayer": 12, "controlid": 77, "forcecontrol": true,
  "JumpForceKolaylastirPuan": 900, "JumpForceKolaylastir": 1.5
}
)";

class WebReklamIdTest : public ShellTest {
 protected:
  WebReklamId& Make() { return *engine.CreateObject("WebReklamId")->AddComponent<WebReklamId>(); }
  // Counts requests already answered or failed as well as those still waiting, so a growing number
  // means a new fetch.
  size_t ConfigRequests() const {
    size_t n = 0;
    for (const auto& r : http->Requests())
      if (r.url == ConfigApi::urlMainConfig) ++n;
    return n;
  }
};

TEST_F(WebReklamIdTest, AFullDocumentReachesEveryTarget) {
  WebReklamId& w = Make();
  ASSERT_TRUE(w.ApplyAnswer(kFullDocument));
  EXPECT_TRUE(w.ready);
  EXPECT_EQ(WebReklamId::wait, 45);
  // waitfirst is 0 in the document, so the counter takes wait.
  EXPECT_EQ(GameState::reklam_sayac, 45);
  EXPECT_EQ(GameState::unityintersfactor, 0.5f);
  EXPECT_EQ(GameState::unityintersfactor_android, 0.25f);
  EXPECT_EQ(GameState::unityintersfactor_ios, 0.75f);
  EXPECT_FALSE(TutorialCanvas::tutorial_enabled);
  EXPECT_FALSE(NetworkSettings::reset_playerinfosent);
  EXPECT_EQ(NetworkSettings::failtime, 9.5f);
  EXPECT_TRUE(GameState::BoostEnabled);
  EXPECT_EQ(GameState::BoostTime, 120);
  EXPECT_EQ(GameState::BoostFactor, 2.5f);
  EXPECT_FALSE(GameState::ExtraCaseEnabled);
  EXPECT_EQ(GameState::ExtraCaseCount, 7);
  EXPECT_EQ(GameState::ExtraCaseTime, 30);
  EXPECT_TRUE(GameState::SocketStatsEnabled);
  EXPECT_EQ(GameState::SocketStatsUrl, "ws://stats.test:1/socket.io/?EIO=4&transport=websocket");
  EXPECT_EQ(ConfigApi::urlStatsApi, "https://stats.test/api");
  EXPECT_EQ(RigidbodyFirstPersonController::analog_bunny_mult, 1.25f);
  EXPECT_EQ(GameState::SocketStatsFreq, 4.f);
  EXPECT_EQ(GameState::ScoreboardReklamBekle, 2.f);
  EXPECT_EQ(GameState::maxplayer, 12);
  EXPECT_EQ(GameState::JumpForceKolaylastirPuan, 900);
  EXPECT_EQ(GameState::JumpForceKolaylastir, 1.5f);
  // Keys whose owners are not built yet are kept in the parsed document.
  EXPECT_TRUE(w.reklamIds.tps_button_disabled);
  EXPECT_TRUE(w.reklamIds.analytics_http_enabled);
  // A single entry of weight 2 holds the whole sum, so the random draw can only pick it.
  ASSERT_TRUE(WebReklamId::randomReklam);
  EXPECT_EQ(WebReklamId::randomReklam->iosreward, "ios-r");
  EXPECT_EQ(WebReklamId::randomAlias, "main");
  EXPECT_EQ(WebReklamId::randomAndinters, "and-i");
  EXPECT_EQ(WebReklamId::randomUnityadsidand, "ua-and");
}

TEST_F(WebReklamIdTest, TheStepsAreLoggedInTheirOrder) {
  WebReklamId& w = Make();
  log::Capture cap;
  ASSERT_TRUE(w.ApplyAnswer(kFullDocument));
  // The list is compared whole, so a step that logs an additional line fails this too. The weights
  // are tallied before any setting is logged, the entry is drawn after wait, and the jump
  // threshold comes before the easing that depends on it. Booleans are written True and False.
  const std::vector<std::string> expected = {
      "------",
      "main freq: 2",
      "Network.failtime: 9.5",
      "Network.reset_playerinfosent: False",
      "++++ WAIT: 45",
      "randomReklam: main",
      "reklamIds.controlid: 77",
      "reklamIds.forcecontrol: True",
      "GameState.JumpForceKolaylastirPuan: 900",
      "GameState.JumpForceKolaylastir: 1.5",
  };
  std::vector<std::string> lines;
  for (const auto& e : cap.Entries()) lines.push_back(e.text);
  EXPECT_EQ(lines, expected);
}

TEST_F(WebReklamIdTest, AbsentKeysApplyTheirZeroValuesExceptWhereAConditionHoldsThemBack) {
  // Each field starts from a value that is not its zero, so the checks can tell a kept value from
  // an applied 0.
  GameState::reklam_sayac = 60;
  GameState::SocketStatsFreq = 1.f;
  GameState::ScoreboardReklamBekle = 0.1f;
  GameState::JumpForceKolaylastirPuan = 5000;
  GameState::JumpForceKolaylastir = 1.f;
  GameState::BoostTime = 600;
  NetworkSettings::failtime = 6.f;
  RigidbodyFirstPersonController::analog_bunny_mult = 1.5f;
  TutorialCanvas::tutorial_enabled = true;
  Prefs::SetFirstStart(false);
  WebReklamId& w = Make();
  ASSERT_TRUE(w.ApplyAnswer("{}"));
  EXPECT_TRUE(w.ready);
  // Plain keys take the zero value...
  EXPECT_EQ(RigidbodyFirstPersonController::analog_bunny_mult, 0.f);
  EXPECT_FALSE(TutorialCanvas::tutorial_enabled);
  EXPECT_EQ(GameState::BoostTime, 0);
  EXPECT_EQ(GameState::maxplayer, 0);
  EXPECT_EQ(WebReklamId::wait, 0);
  // ...the ones applied only above 0 keep what they had.
  EXPECT_EQ(GameState::reklam_sayac, 60);
  EXPECT_EQ(GameState::SocketStatsFreq, 1.f);
  EXPECT_EQ(GameState::ScoreboardReklamBekle, 0.1f);
  EXPECT_EQ(GameState::JumpForceKolaylastirPuan, 5000);
  EXPECT_EQ(GameState::JumpForceKolaylastir, 1.f);
  // A failtime of 0 would end every connection at once: refused.
  EXPECT_EQ(NetworkSettings::failtime, 6.f);
}

TEST_F(WebReklamIdTest, WaitAndWaitFirstSetTheAdCounter) {
  struct Case {
    const char* doc;
    bool neverStarted;
    int expected;
  };
  // The counter starts at 60. wait is taken if above 0, then waitfirst if above 0 and no level was
  // started yet. With wait 30 and waitfirst 120 a first start goes 60, 30, 120, and a later one
  // stops at 30.
  const Case cases[] = {
      {R"({"wait": 0, "waitfirst": 120})", true, 120},   // first start: the first wait
      {R"({"wait": 30, "waitfirst": 120})", true, 120},  // waitfirst comes after wait
      {R"({"wait": 30, "waitfirst": 120})", false, 30},  // a level was started before
      {R"({"wait": 0, "waitfirst": 0})", true, 60},      // neither above 0: unchanged
      {R"({"wait": -5, "waitfirst": -1})", true, 60},
      {R"({"wait": 30})", true, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.doc);
    GameState::reklam_sayac = 60;
    Prefs::SetFirstStart(c.neverStarted);
    WebReklamId& w = Make();
    ASSERT_TRUE(w.ApplyAnswer(c.doc));
    EXPECT_EQ(GameState::reklam_sayac, c.expected);
  }
}

TEST_F(WebReklamIdTest, OnlyAboveZeroRules) {
  struct Case {
    const char* doc;
    float socketFreq, scoreboardWait;
    int jumpPuan;
    float jump;
  };
  // The starting values are 1, 0.1, 5000 and 1, so those numbers in a row mean that the key was
  // not taken. JumpForceKolaylastir depends on the threshold alone: with a threshold of 10 it is
  // written even if absent, giving 0, and with none or 0 its own value of 2 is ignored.
  const Case cases[] = {
      {R"({"SocketStatsFreq": 0, "ScoreboardReklamBekle": 0})", 1.f, 0.1f, 5000, 1.f},
      {R"({"SocketStatsFreq": -2, "ScoreboardReklamBekle": -1})", 1.f, 0.1f, 5000, 1.f},
      {R"({"SocketStatsFreq": 3, "ScoreboardReklamBekle": 0.5})", 3.f, 0.5f, 5000, 1.f},
      {R"({"JumpForceKolaylastir": 2})", 1.f, 0.1f, 5000, 1.f},  // without its threshold: not taken
      {R"({"JumpForceKolaylastirPuan": 0, "JumpForceKolaylastir": 2})", 1.f, 0.1f, 5000, 1.f},
      {R"({"JumpForceKolaylastirPuan": 10})", 1.f, 0.1f, 10, 0.f},  // the easing comes with it, even absent
      {R"({"JumpForceKolaylastirPuan": 10, "JumpForceKolaylastir": 2})", 1.f, 0.1f, 10, 2.f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.doc);
    GameState::SocketStatsFreq = 1.f;
    GameState::ScoreboardReklamBekle = 0.1f;
    GameState::JumpForceKolaylastirPuan = 5000;
    GameState::JumpForceKolaylastir = 1.f;
    WebReklamId& w = Make();
    ASSERT_TRUE(w.ApplyAnswer(c.doc));
    EXPECT_EQ(GameState::SocketStatsFreq, c.socketFreq);
    EXPECT_EQ(GameState::ScoreboardReklamBekle, c.scoreboardWait);
    EXPECT_EQ(GameState::JumpForceKolaylastirPuan, c.jumpPuan);
    EXPECT_EQ(GameState::JumpForceKolaylastir, c.jump);
  }
}

TEST_F(WebReklamIdTest, ADocumentThatDoesNotReadAppliesNothing) {
  struct Case {
    const char* doc;
    const char* errorHas;
  };
  // The first three fail as a whole and the others at one key, which the message names. List
  // entries are counted from 0, so "ids"[1] is the second one. 1e12 is past the 2147483647 a
  // 32-bit int can hold, and 1e300 is past a float's range of about 3.4e38.
  const Case cases[] = {
      {"", "line 1"},
      {"not json", "line 1"},
      {"[1, 2]", "not a JSON object"},
      {R"({"wait": "5"})", "\"wait\" must be a whole number"},
      {R"({"boost": 1})", "\"boost\" must be true or false"},
      {R"({"failtime": true})", "\"failtime\" must be a number"},
      {R"({"SocketStatsUrl": 3})", "\"SocketStatsUrl\" must be a text"},
      {R"({"ids": {"freq": 1}})", "\"ids\" must be a list"},
      {R"({"ids": [7]})", "\"ids\" must be a list of objects"},
      {R"({"ids": [{"freq": 1}, {"freq": "x"}]})", "\"ids\"[1]: \"freq\" must be a whole number"},
      {R"({"maxplayer": 1e12})", "\"maxplayer\" must be a whole number that fits 32 bits"},
      {R"({"boostfactor": 1e300})", "\"boostfactor\" must be a number that fits a float"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.doc);
    // None of the documents holds boosttime, and an absent key is applied as 0, so 600 surviving
    // shows that nothing was applied, not even the keys that read well.
    GameState::BoostTime = 600;
    GameState::reklam_sayac = 60;
    WebReklamId& w = Make();
    log::Capture cap;
    EXPECT_FALSE(w.ApplyAnswer(c.doc));
    EXPECT_FALSE(w.ready);
    EXPECT_EQ(GameState::BoostTime, 600);
    EXPECT_EQ(GameState::reklam_sayac, 60);
    EXPECT_TRUE(cap.Contains("WebReklamId: the configuration document does not read", log::Level::Error));
    EXPECT_TRUE(cap.Contains(c.errorHas, log::Level::Error)) << cap.Entries().back().text;
  }
}

TEST_F(WebReklamIdTest, NumbersAreCutTowardZeroForWholeNumberKeysAndNullIsAbsent) {
  WebReklamId& w = Make();
  // Cut, not rounded or floored: 2.9 gives 2 and -2.9 gives -2, where flooring would give -3. A
  // whole number is accepted for a float key, and null acts like a missing key, which here means
  // 0.
  ASSERT_TRUE(w.ApplyAnswer(R"({"boosttime": 2.9, "extracasecount": -2.9, "maxplayer": null, "boostfactor": 3})"));
  EXPECT_EQ(GameState::BoostTime, 2);
  EXPECT_EQ(GameState::ExtraCaseCount, -2);
  EXPECT_EQ(GameState::maxplayer, 0);
  EXPECT_EQ(GameState::BoostFactor, 3.f);
}

TEST_F(WebReklamIdTest, TheDrawTakesTheFirstEntryWhoseRunningSumIsAboveR) {
  WebReklamId& w = Make();
  ASSERT_TRUE(w.ApplyAnswer(R"({"ids": [{"freq": 1, "alias": "a"}, {"freq": 0, "alias": "b"},
                                        {"freq": 3, "alias": "c"}]})"));
  // The weights 1, 0 and 3 give the running sums 1, 1 and 4, kept in freq2; the last one is
  // sum_freq.
  EXPECT_EQ(w.sum_freq, 4);
  ASSERT_EQ(w.reklamIds.ids.size(), 3u);
  EXPECT_EQ(w.reklamIds.ids[0].freq2, 1);
  EXPECT_EQ(w.reklamIds.ids[1].freq2, 1);
  EXPECT_EQ(w.reklamIds.ids[2].freq2, 4);
  // r is compared with the sums in list order. 0 is below 1 and gives a; 1 is not below the sum of
  // a or b but is below 4, so b is passed over and c is chosen. That leaves a one value of r and c
  // three, matching their weights. An r of 4 equals the whole sum and finds nothing, so a caller
  // must keep r below sum_freq to get an entry.
  const struct {
    int r;
    const char* alias;
  } draws[] = {{0, "a"}, {1, "c"}, {2, "c"}, {3, "c"}, {4, nullptr}, {-1, "a"}};
  for (const auto& d : draws) {
    SCOPED_TRACE(d.r);
    const ResultReklamId* got = WebReklamId::Draw(w.reklamIds.ids, d.r);
    if (!d.alias) {
      EXPECT_EQ(got, nullptr);
    } else {
      ASSERT_NE(got, nullptr);
      EXPECT_EQ(got->alias, d.alias);
    }
  }
  // Drawn from the system's entropy: never the entry without weight.
  for (int k = 0; k < 50; ++k) {
    ASSERT_TRUE(w.ApplyAnswer(R"({"ids": [{"freq": 1, "alias": "a"}, {"freq": 0, "alias": "b"},
                                          {"freq": 3, "alias": "c"}]})"));
    ASSERT_TRUE(WebReklamId::randomReklam);
    // r is random here, so the loop checks only what must hold for every draw.
    EXPECT_NE(WebReklamId::randomReklam->alias, "b");
  }
}

TEST_F(WebReklamIdTest, NegativeAndOverflowingWeightsCountAsZero) {
  WebReklamId& w = Make();
  log::Capture cap;
  ASSERT_TRUE(w.ApplyAnswer(R"({"ids": [{"freq": 2, "alias": "a"}, {"freq": -5, "alias": "b"}, {"freq": 1, "alias": "c"}]})"));
  // The sums run 2, 2, 3: b adds nothing and so cannot be drawn.
  EXPECT_EQ(w.sum_freq, 3);
  EXPECT_EQ(w.reklamIds.ids[1].freq2, 2);
  EXPECT_EQ(w.reklamIds.ids[2].freq2, 3);
  EXPECT_TRUE(cap.Contains("b has the weight -5", log::Level::Error));
  // A weight that would take the sum past an int's range counts as 0 too.
  ASSERT_TRUE(w.ApplyAnswer(R"({"ids": [{"freq": 2147483000, "alias": "a"}, {"freq": 2147483000, "alias": "b"},
                                        {"freq": 647, "alias": "c"}]})"));
  // 2147483000 + 647 is exactly 2147483647, the largest int, so c still fits once b counts as 0.
  // The freq of b is itself rewritten to 0, not merely skipped in the sum.
  EXPECT_EQ(w.sum_freq, 2147483647);
  EXPECT_EQ(w.reklamIds.ids[1].freq, 0);
  EXPECT_EQ(w.reklamIds.ids[2].freq2, 2147483647);
  EXPECT_TRUE(cap.Contains("b has the weight 2147483000", log::Level::Error));
}

TEST_F(WebReklamIdTest, AListWithoutWeightsDrawsNothingAndTheDocumentStillCounts) {
  WebReklamId& w = Make();
  ASSERT_TRUE(w.ApplyAnswer(R"({"ids": [{"freq": 1, "alias": "first"}]})"));
  for (const char* doc : {R"({"ids": [], "maxplayer": 9})", R"({"ids": [{"freq": 0, "alias": "z"}], "maxplayer": 9})"}) {
    SCOPED_TRACE(doc);
    // Back to 16 on each pass, so that 9 shows this document was applied.
    GameState::maxplayer = 16;
    WebReklamId& again = Make();
    ASSERT_TRUE(again.ApplyAnswer(doc));
    EXPECT_TRUE(again.ready);
    EXPECT_EQ(GameState::maxplayer, 9);
    ASSERT_TRUE(WebReklamId::randomReklam);
    EXPECT_EQ(WebReklamId::randomReklam->alias, "first");  // the last drawn entry stays
  }
}

TEST_F(WebReklamIdTest, ApplyingADocumentTakesNoDrawFromTheSessionsRandom) {
  // The same seed gives the same numbers, so these three are what the session would draw with no
  // document in between. Two entries of equal weight make a real draw necessary; were it taken
  // from this generator, the sequence compared below would be shifted.
  Random::InitState(1234);
  const int untouched[3] = {Random::Range(0, 1000000), Random::Range(0, 1000000), Random::Range(0, 1000000)};
  Random::InitState(1234);
  WebReklamId& w = Make();
  ASSERT_TRUE(w.ApplyAnswer(R"({"ids": [{"freq": 5, "alias": "a"}, {"freq": 5, "alias": "b"}]})"));
  EXPECT_EQ(Random::Range(0, 1000000), untouched[0]);
  EXPECT_EQ(Random::Range(0, 1000000), untouched[1]);
  EXPECT_EQ(Random::Range(0, 1000000), untouched[2]);
}

TEST_F(WebReklamIdTest, TheRetryTimerTicksAfterTenThenEveryFifteenSecondsUntilBothHaveArrived) {
  std::vector<std::function<void()>> listFetches;
  // Each fetch leaves its completion callback in the list and reports nothing, so the test decides
  // when the server list arrives.
  WebReklamId::serverListFetch = [&](std::function<void()> loaded) { listFetches.push_back(std::move(loaded)); };
  log::Capture cap;
  WebReklamId& w = Make();
  Frames(1);  // Start: both fetches go out
  EXPECT_EQ(ConfigRequests(), 1u);
  EXPECT_EQ(listFetches.size(), 1u);
  // A failed fetch leaves ready false and is not repeated at once; that is left to the timer.
  ASSERT_TRUE(http->Fail(ConfigApi::urlMainConfig, "HTTP status 503"));
  Frames(1);
  EXPECT_FALSE(w.ready);

  // The first tick at 10 s (the object started in the first frame, at 0.25 s).
  Frames(38);  // 9.75 s after the start
  EXPECT_EQ(ConfigRequests(), 1u);
  EXPECT_EQ(cap.Count("ReklamIdGetirKontrol id yeniden cekiliyor - ready degil"), 0u);
  // The 40th frame since the start, 1 + 38 + 1, which makes 10 s.
  Frames(1);
  EXPECT_EQ(ConfigRequests(), 2u);
  EXPECT_EQ(listFetches.size(), 2u);
  EXPECT_EQ(cap.Count("ReklamIdGetirKontrol id yeniden cekiliyor - ready degil"), 1u);
  EXPECT_EQ(cap.Count("getServers cekiliyor - ready degil"), 1u);

  // Then every 15 s; the fetch still in flight does not hold the next one back.
  Frames(59);
  // 15 s are 60 frames, so 59 must not be enough.
  EXPECT_EQ(ConfigRequests(), 2u);
  Frames(1);
  EXPECT_EQ(ConfigRequests(), 3u);
  // The requests made at 10 s and 25 s both wait; the one from the start has already failed.
  EXPECT_EQ(http->Waiting().size(), 2u);

  // Both answers apply, each its own document.
  ASSERT_TRUE(http->Answer(ConfigApi::urlMainConfig, R"({"maxplayer": 5})"));
  ASSERT_TRUE(http->Answer(ConfigApi::urlMainConfig, R"({"maxplayer": 8})"));
  Frames(1);
  EXPECT_TRUE(w.ready);
  // Both documents are applied in the order they were answered, so the later value, 8, remains.
  EXPECT_EQ(GameState::maxplayer, 8);
  EXPECT_EQ(cap.Count("------"), 2u);

  // The next tick only asks for the list again.
  Frames(59);
  // With the document there, the tick at 40 s leaves it alone but fetches the list, whose callback
  // has not been called yet. That makes four list fetches: at the start and at 10, 25 and 40 s.
  EXPECT_EQ(ConfigRequests(), 3u);
  EXPECT_EQ(cap.Count("ReklamIdGetirKontrol zaten ready"), 1u);
  EXPECT_EQ(listFetches.size(), 4u);
  // Calling the stored callback is what makes the list count as arrived; it sets ready2.
  listFetches.back()();
  EXPECT_TRUE(w.ready2);
  // The tick that finds both there logs it and stops the timer for good.
  Frames(60);
  EXPECT_EQ(cap.Count("ReklamIdGetirKontrol zaten ready"), 2u);
  EXPECT_EQ(cap.Count("getServers zaten ready"), 1u);
  // 240 frames are 60 s, four periods in which a running timer would have logged again.
  Frames(240);
  EXPECT_EQ(cap.Count("ReklamIdGetirKontrol zaten ready"), 2u);
  EXPECT_EQ(cap.Count("getServers zaten ready"), 1u);
  EXPECT_EQ(ConfigRequests(), 3u);
  EXPECT_EQ(listFetches.size(), 4u);
}

TEST_F(WebReklamIdTest, ALaterFetchAppliesTheNewDocument) {
  WebReklamId& w = Make();
  Frames(1);
  ASSERT_TRUE(http->Answer(ConfigApi::urlMainConfig, R"({"boosttime": 11})"));
  Frames(1);
  EXPECT_EQ(GameState::BoostTime, 11);
  // ready is already true here; asking by hand still sends a request, and its document replaces
  // the first one's values.
  w.getRandomReklam();
  ASSERT_TRUE(http->Answer(ConfigApi::urlMainConfig, R"({"boosttime": 22})"));
  Frames(1);
  EXPECT_EQ(GameState::BoostTime, 22);
}

TEST_F(WebReklamIdTest, OneLivesForTheProcessAndASecondRemovesItself) {
  WebReklamId& first = Make();
  Frames(1);
  GameObject* second = engine.CreateObject("WebReklamId (2)");
  // The second object must leave before it starts a fetch, or the request count below would be 2,
  // and it must not take over i from the first.
  second->AddComponent<WebReklamId>();
  Frames(1);
  EXPECT_EQ(WebReklamId::i.get(), &first);
  EXPECT_EQ(engine.Find("WebReklamId (2)"), nullptr);
  EXPECT_EQ(ConfigRequests(), 1u);  // the second fetched nothing
}

TEST_F(WebReklamIdTest, AnAnswerArrivingAfterTheObjectWentAppliesNothing) {
  WebReklamId& w = Make();
  Frames(1);
  // The request is still open when the object goes. Answer succeeds below because the client still
  // holds it, so the completion has to notice that its object is gone and leave the settings
  // alone.
  engine.Destroy(&w.gameObject());
  Frames(1);
  GameState::maxplayer = 16;
  ASSERT_TRUE(http->Answer(ConfigApi::urlMainConfig, R"({"maxplayer": 3})"));
  Frames(1);
  EXPECT_EQ(GameState::maxplayer, 16);
}

TEST_F(WebReklamIdTest, WithoutAConfigurationHostNothingIsFetched) {
  // With the hosts empty the fetch has to stop before it makes a request, and it logs a warning,
  // not an error.
  ConfigApi::UseHosts({"", "", ""});
  log::Capture cap;
  Make();
  Frames(1);
  EXPECT_TRUE(http->Requests().empty());
  EXPECT_TRUE(cap.Contains("no configuration host is set", log::Level::Warning));
}

// The whole path with the real client: a configuration served over loopback HTTP arrives in a
// frame and is applied.
TEST_F(WebReklamIdTest, AConfigurationFromARealServerIsApplied) {
  // The process id keeps test processes running at the same time from sharing the file.
  const std::filesystem::path doc = std::filesystem::temp_directory_path() /
                                    ("velonaut-zarn-config-" + std::to_string(::getpid()) + ".json");
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // server starts.
  std::ofstream(doc) << R"({"maxplayer": 6, "ids": [{"freq": 1, "alias": "served"}]})";
  testing::LoopbackServer server(testing::HttpTestServerArgs({"--serve", "/zarn-config.json", doc.string()}));
  ASSERT_GT(server.port(), 0);
  const std::string host = "http://127.0.0.1:" + std::to_string(server.port());
  ConfigApi::UseHosts({host, host, host});
  // Drops the fixture's in-memory client so that the object made below gets the real one; it has
  // to come before Make.
  SetHttpClientFactory({});
  GameState::maxplayer = 16;
  WebReklamId& w = Make();
  // Wall-clock time, as the transfer is real while the engine's clock moves only by frames. The
  // limit turns a missing answer into a failed check below instead of an endless loop.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!w.ready && std::chrono::steady_clock::now() < deadline) {
    // Gives the transfer real time to move on; the frame after it is what applies the document and
    // sets ready.
    w.http->Wait(0.05);
    engine.Frame(0.02f);
  }
  std::error_code ec;
  // The error_code form does not throw, so a file that cannot be removed does not keep the checks
  // below from running.
  std::filesystem::remove(doc, ec);
  EXPECT_TRUE(w.ready);
  EXPECT_EQ(GameState::maxplayer, 6);
  EXPECT_EQ(WebReklamId::randomAlias, "served");
}

}  // namespace
}  // namespace vn
