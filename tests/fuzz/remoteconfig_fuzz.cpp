// The remote configuration and version documents (readers of bytes off the wire), the weighted draw
// over what was read, and version numbers compared.
#include "fuzz_support.h"
#include "shell/update_control_manager.h"
#include "shell/web_reklam_id.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::Text(data, size);
  vn::ResultReklamIds doc;
  std::string error;
  if (vn::ParseReklamIds(text, doc, error)) {
    int sum = 0;
    for (auto& id : doc.ids) {
      sum += id.freq > 0 && id.freq < (1 << 20) ? id.freq : 0;
      id.freq2 = sum;
    }
    for (int r : {0, sum / 2, sum > 0 ? sum - 1 : 0}) (void)vn::WebReklamId::Draw(doc.ids, r);
  }
  vn::VelonautVersionInfo info;
  if (vn::ParseVersionInfo(text, info, error)) (void)vn::CompareVersions(info.android_version, "2.0.1");
  const size_t half = text.size() / 2;
  (void)vn::CompareVersions(text.substr(0, half), text.substr(half));
  return 0;
}
