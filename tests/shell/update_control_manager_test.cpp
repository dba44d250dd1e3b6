// The update check: version numbers compared part by part, the panel shown for a newer version
// only, the check run once per process, and the update address opened only when it is https.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/log.h"
#include "platform/ui.h"
#include "shell_fixture.h"

namespace vn {
namespace {

using testing::ShellTest;

TEST(CompareVersions, ComparesDottedNumbersPartByPart) {
  struct Case {
    const char* a;
    const char* b;
    std::optional<int> expected;
  };
  const Case cases[] = {
      {"1.10", "1.9", 1},  // as text "1.10" would sort first
      {"1.9", "1.10", -1},
      {"1.2", "1.2.0", 0},
      {"1.2.0", "1.2", 0},
      {"2.0.1", "2.0.0", 1},
      {"2.0.1", "2.0.1", 0},
      {"2.0.1", "2.1", -1},
      {"10", "9", 1},
      {"0001.2", "1.2", 0},
      {"1.2.0.1", "1.2", 1},
      {"999999999", "1", 1},
      {"", "1", std::nullopt},
      {"1", "", std::nullopt},
      {"1..2", "1", std::nullopt},
      {"1.", "1", std::nullopt},
      {".1", "1", std::nullopt},
      {"1.2b", "1.2", std::nullopt},
      {"v1.2", "1.2", std::nullopt},
      {"1.-2", "1.2", std::nullopt},
      {" 1.2", "1.2", std::nullopt},
      {"1234567890", "1", std::nullopt},  // more digits than a part may have
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    const std::optional<int> got = CompareVersions(c.a, c.b);
    // Checked first and fatally, because the next line dereferences both values.
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (got) EXPECT_EQ(*got, *c.expected);
  }
}

class UpdateControlManagerTest : public ShellTest {
 protected:
  void SetUp() override {
    // The base has to save the statics before the lines below overwrite them.
    ShellTest::SetUp();
    // A flag left set would keep the manager from sending its request.
    UpdateControlManager::updateKontrolEdildi = false;
    UpdateControlManager::url_update = "";
    UpdateControlManager::appVersion = "2.0.0";
  }
  // A menu with the panel hidden away from its parent's origin.
  UpdateControlManager& Make() {
    GameObject* canvas = engine.CreateObject("Canvas");
    panel = engine.CreateObject("PanelUpdateKontrol");
    panel->transform().SetParent(&canvas->transform());
    panel->transform().SetLocalPosition(Vec3(3000.f, 0.f, 0.f));
    message = engine.CreateObject("txt_updateMessage")->AddComponent<Text>();
    version = engine.CreateObject("txt_updateVersion")->AddComponent<Text>();
    panel->SetActive(false);
    auto* m = engine.CreateObject("UpdateControlManager")->AddComponent<UpdateControlManager>();
    m->PanelUpdateKontrol = panel;
    m->txt_updateMessage = message;
    m->txt_updateVersion = version;
    return *m;
  }
  static std::string Doc(const std::string& version, const std::string& url = "https://store.test/velonaut",
                         const std::string& ratio = "0.25") {
    // Plain concatenation without escaping, so the arguments must not hold quotes or backslashes.
    // The ios_version of 9.9 is above every app version used here, so a check that read it would
    // show the panel in rows that expect it hidden.
    return R"({"android_version": ")" + version + R"(", "android_url": ")" + url +
           R"(", "android_message": "A new version is out", "ios_version": "9.9", "chartboost_ratio": ")" + ratio +
           R"("})";
  }

  GameObject* panel = nullptr;
  Text* message = nullptr;
  Text* version = nullptr;
};

TEST_F(UpdateControlManagerTest, ANewerVersionShowsThePanelAndAnOlderOrEqualOneDoesNot) {
  struct Case {
    const char* app;
    const char* published;
    bool shown;
  };
  // "soon" and the empty text are not versions, so there is no order and the panel stays hidden.
  // The two rows with 1.9 and 1.10 fail if versions are compared as text.
  const Case cases[] = {
      {"2.0.0", "2.0.1", true}, {"2.0.1", "2.0.1", false}, {"2.1", "2.0.1", false},
      {"1.9", "1.10", true},    {"1.10", "1.9", false},    {"1.2.0", "1.2", false},
      {"2.0.0", "soon", false}, {"2.0.0", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.app) + " -> " + c.published);
    // Without this only the first row would send a request, since the flag stays set once an
    // answer has been handled.
    UpdateControlManager::updateKontrolEdildi = false;
    UpdateControlManager::appVersion = c.app;
    UpdateControlManager& m = Make();
    log::Capture cap;
    engine.Frame(kFrame);
    // Requests of earlier rows have been answered and no longer wait, so each row sees just its
    // own.
    ASSERT_EQ(http->Waiting().size(), 1u);
    EXPECT_EQ(http->Waiting()[0].url, ConfigApi::urlUpdateCheck);
    EXPECT_TRUE(cap.Contains("UpdateKontrol"));
    ASSERT_TRUE(http->Answer(ConfigApi::urlUpdateCheck, Doc(c.published)));
    engine.Frame(kFrame);
    EXPECT_EQ(panel->activeSelf(), c.shown);
    EXPECT_TRUE(UpdateControlManager::updateKontrolEdildi);
    // The address is kept whether or not the panel is shown.
    EXPECT_EQ(UpdateControlManager::url_update, "https://store.test/velonaut");
    if (c.shown) {
      // Make put the panel at x = 3000; showing it has to bring it to its parent's origin as well
      // as activate it.
      EXPECT_EQ(panel->transform().localPosition(), Vec3(0.f));
      EXPECT_EQ(message->text, "A new version is out");
      EXPECT_EQ(version->text, c.published);
      EXPECT_TRUE(cap.Contains("updatedurum: 1"));
    } else {
      EXPECT_EQ(message->text, "");
    }
    // Removes this row's manager. Its panel and texts stay behind, but the member pointers move on
    // to the next set.
    engine.Destroy(&m.gameObject());
  }
}

TEST_F(UpdateControlManagerTest, TheDocumentIsKeptAndItsRatioTakenWhenItReadsAsANumber) {
  // The 7 is the value held before the document came, and it remains when the text is empty, has
  // letters in it or is "nan". Blanks around a number are accepted.
  const struct {
    const char* ratio;
    float expected;
  } cases[] = {{"0.25", 0.25f}, {" 0.5 ", 0.5f}, {"abc", 7.f}, {"", 7.f}, {"0.3x", 7.f}, {"nan", 7.f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ratio);
    GameState::ChartboostGosterimOran = 7.f;
    UpdateControlManager& m = Make();
    m.ApplyAnswer(Doc("2.0.0", "https://store.test/velonaut", c.ratio));
    EXPECT_EQ(GameState::ChartboostGosterimOran, c.expected);
    ASSERT_TRUE(GameState::Json());
    EXPECT_EQ(GameState::Json()->ios_version, "9.9");
    // The kept document holds the raw text even where the ratio was refused.
    EXPECT_EQ(GameState::Json()->chartboost_ratio, c.ratio);
  }
}

TEST_F(UpdateControlManagerTest, TheCheckRunsOncePerProcessWhetherItWorkedOrNot) {
  Make();
  log::Capture cap;
  engine.Frame(kFrame);
  // A failed request sets the flag just like an answer, so an outage costs one request per process
  // and not one per menu visit.
  ASSERT_TRUE(http->Fail(ConfigApi::urlUpdateCheck, "HTTP status 502"));
  engine.Frame(kFrame);
  EXPECT_TRUE(UpdateControlManager::updateKontrolEdildi);
  EXPECT_TRUE(cap.Contains("HTTP GET " + ConfigApi::urlUpdateCheck + " failed: HTTP status 502", log::Level::Error));
  EXPECT_FALSE(panel->activeSelf());
  // A later menu visit does not ask again.
  Make();
  engine.Run(3, kFrame);
  // The count includes the request that failed, so 1 means the second manager sent none.
  EXPECT_EQ(http->Requests().size(), 1u);
}

TEST_F(UpdateControlManagerTest, ADocumentThatDoesNotReadIsLoggedAndShowsNothing) {
  // One is not JSON, one is not an object, and one has a number where a text is needed. The flag
  // guards the request only: ApplyAnswer still handles the second and third document after the
  // first has set it.
  for (const char* doc : {"<html>", "[]", R"({"android_version": 3})"}) {
    SCOPED_TRACE(doc);
    UpdateControlManager& m = Make();
    log::Capture cap;
    m.ApplyAnswer(doc);
    EXPECT_TRUE(cap.Contains("UpdateKontrol: the version document does not read", log::Level::Error));
    EXPECT_TRUE(UpdateControlManager::updateKontrolEdildi);
    EXPECT_FALSE(panel->activeSelf());
  }
}

TEST_F(UpdateControlManagerTest, TheUpdateButtonOpensHttpsAddressesOnly) {
  std::vector<std::string> opened;
  // Records the address instead of starting anything, and returns true to report it as opened.
  os::SetUrlOpener([&](std::string_view url) {
    opened.emplace_back(url);
    return true;
  });
  UpdateControlManager& m = Make();
  // The scheme is matched without regard to case, a host must follow the slashes, and a blank or a
  // line break refuses the address.
  const struct {
    const char* url;
    bool opens;
  } cases[] = {
      {"https://store.test/velonaut", true},
      {"HTTPS://store.test/velonaut", true},
      {"http://store.test/velonaut", false},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"--help", false},
      {"", false},
      {"https://", false},
      {"https:///etc/passwd", false},
      {"https://store.test/a b", false},
      {"https://store.test/\n--new-window", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    opened.clear();
    UpdateControlManager::url_update = c.url;
    log::Capture cap;
    m.UpdateVelonaut();
    EXPECT_TRUE(cap.Contains(std::string("UpdateVelonaut: ") + c.url));
    EXPECT_EQ(opened.size(), c.opens ? 1u : 0u);
    if (c.opens) {
      EXPECT_EQ(opened[0], c.url);
    } else {
      EXPECT_TRUE(cap.Contains("is not an https address", log::Level::Error));
    }
  }
}

TEST_F(UpdateControlManagerTest, TheButtonIsBoundByName) {
  std::vector<std::string> opened;
  os::SetUrlOpener([&](std::string_view url) {
    opened.emplace_back(url);
    return true;
  });
  UpdateControlManager& m = Make();
  UpdateControlManager::url_update = "https://store.test/velonaut";
  // The action is named as component, dot, method, and is run on the given object, so renaming
  // either one breaks callers that use the text.
  EXPECT_TRUE(UiActions::Run({&m.gameObject(), "UpdateControlManager.UpdateVelonaut"}, "btn_update"));
  EXPECT_EQ(opened, std::vector<std::string>{"https://store.test/velonaut"});
}

// The shipped panel document: hidden until a newer version is published, then shown with the
// document's texts; its buttons open the address or close the panel.
TEST_F(UpdateControlManagerTest, TheShippedPanelShowsANewerVersionAndItsButtonsWork) {
  std::vector<std::string> opened;
  os::SetUrlOpener([&](std::string_view url) {
    opened.emplace_back(url);
    return true;
  });
  ASSERT_TRUE(engine.scenes().LoadScene("update_check"));
  // The first frame starts the manager, which sends the request answered below.
  Frames(1);
  auto* manager = engine.FindObjectOfType<UpdateControlManager>();
  ASSERT_NE(manager, nullptr);
  // Taken from the manager's own reference, so a scene that leaves it unbound fails here.
  GameObject* shown = manager->PanelUpdateKontrol.get();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->name, "PanelUpdateKontrol");
  EXPECT_FALSE(shown->activeSelf());
  // 2.0.1 is above the 2.0.0 that SetUp gives as the app version.
  ASSERT_TRUE(http->Answer(ConfigApi::urlUpdateCheck, Doc("2.0.1")));
  Frames(1);
  EXPECT_TRUE(shown->activeSelf());
  EXPECT_EQ(shown->transform().localPosition(), Vec3(0.f));
  Text* versionText = engine.Find("UpdateCheck/PanelUpdateKontrol/txt_updateVersion")->GetComponent<Text>();
  Text* messageText = engine.Find("UpdateCheck/PanelUpdateKontrol/txt_updateMessage")->GetComponent<Text>();
  EXPECT_EQ(versionText->text, "2.0.1");
  EXPECT_EQ(messageText->text, "A new version is out");
  ASSERT_TRUE(engine.Find("UpdateCheck/PanelUpdateKontrol/BtnUpdate")->GetComponent<Button>()->Click());
  EXPECT_EQ(opened, std::vector<std::string>{"https://store.test/velonaut"});
  ASSERT_TRUE(engine.Find("UpdateCheck/PanelUpdateKontrol/BtnLater")->GetComponent<Button>()->Click());
  EXPECT_FALSE(shown->activeSelf());
}

}  // namespace
}  // namespace vn
