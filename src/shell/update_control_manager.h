#pragma once
// The update check (data/scenes/update_check.json holds its panel): once per process it fetches the version document
// (ConfigApi::urlUpdateCheck) and, when the document's Android version is newer than this build's,
// shows the update panel with the document's message. The panel's button opens the document's
// address, and only when that is an https address.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/object.h"

namespace vn {

class HttpClient;
class Text;

// The version document ("zarn-update.json"); every key is a text, "" when absent.
struct VelonautVersionInfo {
  std::string android_version, android_url, android_message;
  std::string ios_version, ios_url, ios_message;
  std::string chartboost_ratio;
};

// Parses the answer text (white space around it dropped); a text that is not an object, or a key
// that is not a text (or null), fails with `error`.
bool ParseVersionInfo(std::string_view text, VelonautVersionInfo& out, std::string& error);

// Compares two dotted version numbers part by part as numbers, so "1.10" is after "1.9"; missing
// parts count as 0, so "1.2" and "1.2.0" are the same version. Negative, 0 or positive like a
// comparison of a with b; nullopt when either text is no version (empty, or a part that is not
// one to nine decimal digits).
std::optional<int> CompareVersions(std::string_view a, std::string_view b);

class UpdateControlManager : public Component {
 public:
  Ref<GameObject> PanelUpdateKontrol;
  Ref<Text> txt_updateMessage;
  Ref<Text> txt_updateVersion;

  // The address the update button opens: the last document's "android_url".
  static inline std::string url_update;
  // The check has run in this process (successful or not).
  static inline bool updateKontrolEdildi = false;
  // This build's version text.
  static inline std::string appVersion = VELONAUT_VERSION;

  // Made in Awake (NewHttpClient) unless set before.
  std::shared_ptr<HttpClient> http;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  // The update panel's buttons: open the update address, or close the panel for this time.
  void UpdateVelonaut();
  void ClosePanel();
  // Handles an answer of the version request.
  void ApplyAnswer(std::string_view text);
};

}  // namespace vn
