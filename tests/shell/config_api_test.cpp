// The endpoint table: hosts from the settings document, fixed paths, and what a bad setting does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/log.h"
#include "shell_fixture.h"

namespace vn {
namespace {

using testing::ShellTest;

// Gives each test its own temporary directory for a hosts document. The addresses under test are
// statics of ConfigApi, so a test that must prove where a value came from sets other hosts first.
class ConfigApiTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // mkdtemp replaces the six X characters in place, so it needs a writable string that ends in
    // them.
    std::string tmpl = (std::filesystem::temp_directory_path() / "velonaut-hosts-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    // The error code form doesn't throw, so a failed cleanup can't break off the rest of the
    // teardown.
    std::filesystem::remove_all(dir_, ec);
    ShellTest::TearDown();
  }
  // The stream is a temporary that closes at the end of its statement, so the text is on disk
  // before the path is returned. Each call overwrites the previous document.
  std::filesystem::path Write(const std::string& text) {
    const auto file = dir_ / "hosts.json";
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }
  std::filesystem::path dir_;
};

TEST_F(ConfigApiTest, TheShippedSettingsNameTheDevelopmentServer) {
  // Replaces the hosts first, so the addresses below can come only from the shipped document.
  ConfigApi::UseHosts({"https://elsewhere.test", "https://elsewhere.test", "https://elsewhere.test"});
  log::Capture cap;
  ASSERT_TRUE(ConfigApi::LoadHosts(ConfigApi::DefaultHostsFile()));
  EXPECT_FALSE(cap.Contains("hosts", log::Level::Warning));
  EXPECT_EQ(ConfigApi::urlMainConfig, "http://127.0.0.1:8888/zarn-config.json");
  EXPECT_EQ(ConfigApi::urlServers, "http://127.0.0.1:8888/servers");
  EXPECT_EQ(ConfigApi::urlGetCode, "http://127.0.0.1:8888/code/{0}/{1}");
  EXPECT_EQ(ConfigApi::urlJoinCode, "http://127.0.0.1:8888/room/{0}");
  EXPECT_EQ(ConfigApi::urlInfoTotal, "http://127.0.0.1:8888/infototal");
  EXPECT_EQ(ConfigApi::InfoServerMapURL, "http://127.0.0.1:8888/map/");
  EXPECT_EQ(ConfigApi::urlUpdateCheck, "http://127.0.0.1:8888/zarn-update.json");
  EXPECT_EQ(ConfigApi::urlOffers, "http://127.0.0.1:8888/zarn-offers.json");
  EXPECT_EQ(ConfigApi::urlGdrpLearnMode, "http://127.0.0.1:8888/gdprlearnmore.html");
}

// Three different hosts show which address belongs to which. The info host keeps its port, while
// its trailing slash is dropped so that no double slash appears before the path.
TEST_F(ConfigApiTest, EachHostFeedsItsOwnAddresses) {
  ConfigApi::urlStatsApi = "https://stats.test/api";
  ASSERT_TRUE(ConfigApi::LoadHosts(Write(
      R"({"config": "https://config.test", "info": "https://info.test:8443/", "website": "https://www.test"})")));
  EXPECT_EQ(ConfigApi::urlMainConfig, "https://config.test/zarn-config.json");
  EXPECT_EQ(ConfigApi::urlServers, "https://info.test:8443/servers");
  EXPECT_EQ(ConfigApi::urlUpdateCheck, "https://info.test:8443/zarn-update.json");
  EXPECT_EQ(ConfigApi::urlGdrpLearnMode, "https://www.test/gdprlearnmore.html");
  EXPECT_EQ(ConfigApi::urlStatsApi, "https://stats.test/api");  // only the configuration sets it
}

// Empty and absent differ: an empty host blanks the whole address instead of leaving a bare path,
// while an absent one keeps its earlier value. The last check relies on the fixture starting with
// the development hosts.
TEST_F(ConfigApiTest, AnEmptyHostMeansNoSuchService) {
  ASSERT_TRUE(ConfigApi::LoadHosts(Write(R"({"config": "", "info": "https://info.test"})")));
  EXPECT_EQ(ConfigApi::urlMainConfig, "");
  EXPECT_EQ(ConfigApi::urlServers, "https://info.test/servers");
  EXPECT_EQ(ConfigApi::urlGdrpLearnMode, "http://127.0.0.1:8888/gdprlearnmore.html");  // absent: kept
}

TEST_F(ConfigApiTest, BadSettingsAreLoggedAndKeepTheHostTheyWouldReplace) {
  // read is the expected result of LoadHosts. It is false only when the document as a whole can't
  // be used; a bad single value is logged, but the load still counts as read.
  struct Case {
    const char* doc;
    bool read;
    const char* errorHas;
  };
  const Case cases[] = {
      {"{", false, "is not a JSON object"},
      {"[]", false, "is not a JSON object"},
      {R"({"config": 5})", true, "\"config\" in"},
      {R"({"config": "ftp://config.test"})", true, "must start with http:// or https://"},
      {R"({"config": "config.test"})", true, "must start with http:// or https://"},
      {R"({"config": "https://config.test/path"})", true, "without a path"},
      {R"({"config": "https://user@config.test"})", true, "without a path"},
      {R"({"config": "https://"})", true, "names no host"},
      {R"({"config": "https://con fig.test"})", true, "blank or a control character"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.doc);
    // Set again for every case, so that a host accepted by mistake in one case can't affect the
    // next.
    ConfigApi::UseHosts({"https://before.test", "https://before.test", "https://before.test"});
    log::Capture cap;
    EXPECT_EQ(ConfigApi::LoadHosts(Write(c.doc)), c.read);
    // On failure this prints the last logged text; the check for an empty log keeps back() from
    // being called on nothing.
    EXPECT_TRUE(cap.Contains(c.errorHas, log::Level::Error)) << (cap.Entries().empty() ? "" : cap.Entries().back().text);
    EXPECT_EQ(ConfigApi::urlMainConfig, "https://before.test/zarn-config.json");
  }
  // A new capture, so errors from the loop can't satisfy the missing-file check.
  log::Capture cap;
  EXPECT_FALSE(ConfigApi::LoadHosts(dir_ / "missing.json"));
  EXPECT_TRUE(cap.Contains("cannot read", log::Level::Error));
}

// An unknown name gives a warning only, and the valid settings beside it are still applied.
TEST_F(ConfigApiTest, UnknownSettingsAreWarnedAbout) {
  log::Capture cap;
  ASSERT_TRUE(ConfigApi::LoadHosts(Write(R"({"info": "https://info.test", "token": "x"})")));
  EXPECT_TRUE(cap.Contains("unknown setting \"token\"", log::Level::Warning));
  EXPECT_EQ(ConfigApi::urlServers, "https://info.test/servers");
}

}  // namespace
}  // namespace vn
