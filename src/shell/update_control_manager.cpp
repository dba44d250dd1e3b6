/*
 * Compares a fetched version document with this build's version and fills and shows a panel when
 * the document's is higher. Start sends the request, ApplyAnswer parses the reply, compares and
 * then touches the panel, and UpdateVelonaut later opens the address ApplyAnswer stored. The
 * checked flag, that address and the build's version are static, so they outlive a single
 * component. Awake has to come before Start unless a client was set, because Start does nothing
 * without one.
 */
#include "shell/update_control_manager.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <vector>

#include "platform/files.h"
#include "platform/http.h"
#include "platform/log.h"
#include "platform/os.h"
#include "platform/ui.h"
#include "shell/config_api.h"
#include "state/game_state.h"

namespace vn {

namespace {

std::string_view Trim(std::string_view s) {
  const char* ws = " \t\r\n\f\v";
  const size_t b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// Splits at the dots, so "1.10" gives 1 and 10, while "", "1." and "1..2" fail on an empty part.
// The limit of nine digits keeps n at 999999999 or less, which fits even a 32-bit long.
std::optional<std::vector<long>> VersionParts(std::string_view v) {
  std::vector<long> parts;
  size_t start = 0;
  for (;;) {
    const size_t dot = v.find('.', start);
    const std::string_view part = v.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (part.empty() || part.size() > 9) return std::nullopt;
    long n = 0;
    for (char c : part) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + (c - '0');
    }
    parts.push_back(n);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

// The ratio as a float when the whole text is a finite number.
std::optional<float> ReadRatio(const std::string& text) {
  const std::string_view t = Trim(text);
  if (t.empty()) return std::nullopt;
  float v = 0.f;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  // from_chars stops at the first character it cannot use, so the pointer test is what refuses
  // "0.5x". It also accepts "inf" and "nan", hence the isfinite test.
  if (r.ec != std::errc() || r.ptr != t.data() + t.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace

bool ParseVersionInfo(std::string_view text, VelonautVersionInfo& out, std::string& error) {
  nlohmann::json doc;
  if (!ParseJson(Trim(text), doc, error)) return false;
  if (!doc.is_object()) {
    error = "the document is not a JSON object";
    return false;
  }
  // Filled apart from out, so a bad key halfway through leaves the caller's record unchanged.
  VelonautVersionInfo v;
  const std::pair<const char*, std::string*> keys[] = {
      {"android_version", &v.android_version}, {"android_url", &v.android_url},
      {"android_message", &v.android_message}, {"ios_version", &v.ios_version},
      {"ios_url", &v.ios_url},                 {"ios_message", &v.ios_message},
      {"chartboost_ratio", &v.chartboost_ratio}};
  for (const auto& [key, field] : keys) {
    auto it = doc.find(key);
    if (it == doc.end() || it->is_null()) continue;
    if (!it->is_string()) {
      error = std::string("\"") + key + "\" must be a text, not " + it->dump();
      return false;
    }
    *field = it->get<std::string>();
  }
  out = std::move(v);
  return true;
}

std::optional<int> CompareVersions(std::string_view a, std::string_view b) {
  const auto pa = VersionParts(a), pb = VersionParts(b);
  if (!pa || !pb) return std::nullopt;
  const size_t n = std::max(pa->size(), pb->size());
  for (size_t k = 0; k < n; ++k) {
    // For "1.2" against "1.2.1" the third round compares 0 with 1 and the result is -1.
    const long x = k < pa->size() ? (*pa)[k] : 0;
    const long y = k < pb->size() ? (*pb)[k] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

void UpdateControlManager::Awake() {
  if (!http) http = NewHttpClient();
}

void UpdateControlManager::OnDestroy() { http.reset(); }

void UpdateControlManager::Start() {
  // The flag is set by an answer, a failure or a missing address, not by sending, so a component
  // that goes away before its answer can leave the check to the next one.
  if (updateKontrolEdildi || !http) return;
  log::Info("UpdateKontrol");
  if (ConfigApi::urlUpdateCheck.empty()) {
    log::Warning("UpdateKontrol: no info host is set; nothing to check");
    updateKontrolEdildi = true;
    return;
  }
  // The answer may come after this component is gone, so the callback keeps a Ref and tests it
  // before use.
  Ref<UpdateControlManager> self(this);
  http->Get(
      ConfigApi::urlUpdateCheck,
      [self](const std::string& body) {
        if (UpdateControlManager* s = self.get()) s->ApplyAnswer(body);
      },
      // The client has logged why; the check is not repeated in this process.
      [](const std::string&) { updateKontrolEdildi = true; });
}

void UpdateControlManager::ApplyAnswer(std::string_view text) {
  // Set before parsing: an unreadable document also ends the check for this process.
  updateKontrolEdildi = true;
  log::Info("{}", text);
  // The debug text panel that would show the raw answer and a summary is not part of this build.
  VelonautVersionInfo info;
  std::string error;
  if (!ParseVersionInfo(text, info, error)) {
    log::Error("UpdateKontrol: the version document does not read: {}", error);
    return;
  }
  GameState::SetJson(std::make_shared<VelonautVersionInfo>(info));
  // A text that is not a finite number leaves the earlier ratio in place.
  if (const auto ratio = ReadRatio(info.chartboost_ratio)) GameState::ChartboostGosterimOran = *ratio;

  const std::optional<int> d = CompareVersions(info.android_version, appVersion);
  if (!d)
    log::Error("UpdateKontrol: \"{}\" or this build's \"{}\" is no version number; no update is offered",
               info.android_version, appVersion);
  log::Info("updatedurum: {}", d.value_or(0));
  // Stored before the early return, so it follows the last readable document even when no update
  // is offered.
  url_update = info.android_url;
  if (d.value_or(0) <= 0) return;
  if (txt_updateMessage) txt_updateMessage->text = info.android_message;
  if (txt_updateVersion) txt_updateVersion->text = info.android_version;
  if (PanelUpdateKontrol) {
    // Moves the panel to its parent's origin before it is shown, wherever the scene had placed it.
    PanelUpdateKontrol->transform().SetLocalPosition(Vec3(0.f));
    PanelUpdateKontrol->SetActive(true);
  }
}

void UpdateControlManager::ClosePanel() {
  if (PanelUpdateKontrol) PanelUpdateKontrol->SetActive(false);
}

void UpdateControlManager::UpdateVelonaut() {
  log::Info("UpdateVelonaut: {}", url_update);
  // The address comes from a fetched document, so it reaches the system only after passing this
  // test.
  if (!os::IsOpenableUrl(url_update)) {
    log::Error("UpdateVelonaut: \"{}\" is not an https address; it is not opened", url_update);
    return;
  }
  os::OpenUrl(url_update);
}

}  // namespace vn
