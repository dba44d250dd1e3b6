#include "platform/registry.h"
#include "platform/ui.h"
#include "session/rank_resim_gosterici.h"
#include "session/registration.h"
#include "session/score_manager.h"
#include "session/time_manager.h"

namespace vn {

void RegisterSessionComponents(ComponentRegistry& r) {
  // The HUD and badge documents need the picture widget; the engine's own list may not name it yet.
  if (r.Find("TimeManager")) return;

  r.Register<TimeManager>("TimeManager").Field("UITextTime", &TimeManager::UITextTime);
  r.Register<ScoreManager>("ScoreManager").Field("UITextScore", &ScoreManager::UITextScore);
  r.Register<RankResimGosterici>("RankResimGosterici").Field("replaceImages", &RankResimGosterici::replaceImages);
}

}  // namespace vn
