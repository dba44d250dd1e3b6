// The device identity: the fallback chain of DeviceID from the game-services account to the
// engine's device id (a keyed hash of the machine id) to the "fail: " text.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "persistence/prefs.h"
#include "persistence/prefs_fixture.h"
#include "platform/log.h"
#include "platform/os.h"
#include "platform/services.h"

using namespace vn;
using vn::testing::TempDir;

namespace {

// Runs the device-id functions against a machine-id file in a temporary folder and an account
// installed for the case. SetUp writes the file and points the os layer at it, SignedIn plays an
// account with a chosen id, and the cases compare the returned ids, reasons and log lines. The
// account and the file path are set through static calls and would outlast a case, so TearDown
// resets both.
class SignedIn final : public GameServices {
 public:
  explicit SignedIn(std::string id) : id_(std::move(id)) {}
  bool IsSignedIn() const override { return true; }
  std::string LocalUserId() const override { return id_; }

 private:
  std::string id_;
};

class DeviceIdTest : public ::testing::Test {
 protected:
  void SetUp() override { MachineId("0123456789abcdef0123456789abcdef\n"); }
  void TearDown() override {
    GameServices::Install(nullptr);
    os::SetMachineIdFile({});
  }
  // The stream is a temporary, closed at the end of its statement, so the text is on disk before
  // the path is handed over. Opening truncates the file, so a second call in the same case
  // replaces the id.
  void MachineId(const std::string& text) {
    std::ofstream(dir.path() / "machine-id") << text;
    os::SetMachineIdFile(dir.path() / "machine-id");
  }
  TempDir dir;
};

// Worked out independently: HMAC-SHA256 keyed with the machine id over "velonaut device id", first
// 16 bytes in hex.
TEST_F(DeviceIdTest, EngineDeviceIdIsAKeyedHashOfTheMachineId) {
  const os::TextResult id = os::DeviceUniqueIdentifier();
  ASSERT_TRUE(id.ok) << id.error;
  EXPECT_EQ(id.value, "eff638f7998b47b3dd70138a35c00ef3");
  EXPECT_EQ(os::DeviceUniqueIdentifier().value, id.value);  // stable

  // SHA-256 works on 64-byte blocks, and HMAC first hashes a longer key down to 32 bytes. The
  // 32-character id of SetUp never takes that branch.
  MachineId(std::string(100, 'b'));  // longer than a hash block
  EXPECT_EQ(os::DeviceUniqueIdentifier().value, "b4db99066b3ec27c32f8079de0c45450");
}

TEST_F(DeviceIdTest, NoMachineIdNoEngineDeviceId) {
  // A file that exists can still hold no id: empty, blank, or the placeholder word a system
  // carries before its first boot is complete.
  for (const char* text : {"", "  \n", "uninitialized\n"}) {
    MachineId(text);
    const os::TextResult id = os::DeviceUniqueIdentifier();
    EXPECT_FALSE(id.ok) << '"' << text << '"';
    EXPECT_NE(id.error.find("machine id"), std::string::npos) << id.error;
  }
  os::SetMachineIdFile(dir.path() / "absent");
  EXPECT_FALSE(os::DeviceUniqueIdentifier().ok);
}

TEST_F(DeviceIdTest, ThereIsNoAndroidSettingsProviderHere) {
  const os::TextResult r = os::AndroidSecureSetting("android_id");
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.error.empty());
}

TEST_F(DeviceIdTest, TheProcessStartsOffline) {
  EXPECT_FALSE(GameServices::Current().IsSignedIn());
  EXPECT_EQ(GameServices::Current().LocalUserId(), "");
  GameServices::Install(std::make_shared<SignedIn>("player-1"));
  EXPECT_TRUE(GameServices::Current().IsSignedIn());
  GameServices::Install(nullptr);
  EXPECT_FALSE(GameServices::Current().IsSignedIn());
}

TEST_F(DeviceIdTest, AnAccountIdLongerThanFiveCharactersIsTheDeviceId) {
  const std::string engineId = os::DeviceUniqueIdentifier().value;
  const struct {
    std::shared_ptr<GameServices> services;
    std::string expected;
  } cases[] = {
      {std::make_shared<SignedIn>("g12345"), "g12345"},
      {std::make_shared<SignedIn>("g1234"), engineId},  // too short: the next source answers
      {std::make_shared<SignedIn>(""), engineId},
      {nullptr, engineId},
  };
  for (const auto& c : cases) {
    GameServices::Install(c.services);
    log::Capture cap;
    EXPECT_EQ(Prefs::DeviceID(), c.expected);
    EXPECT_TRUE(cap.Contains("DeviceID fuction start: "));
    // The empty text is found in any line, so this says that nothing was logged as an error: a
    // short or missing account id is an ordinary case.
    EXPECT_FALSE(cap.Contains("", log::Level::Error));
  }
}

TEST_F(DeviceIdTest, WithNoSourceTheDeviceIdSaysFail) {
  // SetUp left a usable id, so the path has to move to a missing file before the last fallback can
  // be reached.
  os::SetMachineIdFile(dir.path() / "absent");
  log::Capture cap;
  const std::string id = Prefs::DeviceID();
  EXPECT_TRUE(std::regex_match(id, std::regex("fail: [1-9][0-9]{4}"))) << id;
  // Both reasons are logged as errors.
  EXPECT_TRUE(cap.Contains("Android", log::Level::Error));
  EXPECT_TRUE(cap.Contains("absent", log::Level::Error));
  EXPECT_TRUE(cap.Contains("+++ DeviceID() Android api start: "));
}

TEST_F(DeviceIdTest, RealDeviceIdIsTheAndroidIdOnly) {
  // At ten characters this id would satisfy DeviceID, and the machine-id file is valid too. The
  // "fail: " result therefore shows that neither is consulted here.
  GameServices::Install(std::make_shared<SignedIn>("g123456789"));
  log::Capture cap;
  const std::string id = Prefs::RealDeviceID();
  EXPECT_TRUE(std::regex_match(id, std::regex("fail: [1-9][0-9]{4}"))) << id;
  EXPECT_TRUE(cap.Contains("RealDeviceID: "));
  EXPECT_TRUE(cap.Contains("Android", log::Level::Error));
}

}  // namespace
