/*
 * Eases another player's avatar toward target fields that are filled in from outside. Awake starts
 * with the name tag, cape and effects off, and the Ayarla methods turn on what the player's card
 * asks for. Update and afkCheck share targetPos and lastPos: Update works while the two differ,
 * and afkCheck makes them equal again once per interval. SetParent's last name decides whether
 * Update moves in platform space or in the world.
 */
#include "online/network_player.h"

#include <algorithm>
#include <cmath>

#include "economy/item_bilgi.h"
#include "movement/ground_checks.h"
#include "movement/platform_catcher.h"
#include "online/protocol/protocol.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/ui.h"
#include "session/score_board_manager.h"

namespace vn {

namespace {

constexpr float kStill = 0.00001f;

// Mixes the components linearly and scales the result back to unit length, which a rotation needs.
// A zero target, such as targetRot before the first position, adds nothing, so the result is still
// the old rotation.
Quat Nlerp(Quat from, Quat to, float t) {
  t = std::clamp(t, 0.f, 1.f);
  // Blend along the shorter way round, as the engine's quaternion blend does.
  if (glm::dot(from, to) < 0.f) to = -to;
  const Quat q = from * (1.f - t) + to * t;
  const float len = glm::length(q);
  if (!(len > 1e-6f)) return from;
  return q / len;
}

}  // namespace

void NetworkPlayer::Awake() {
  if (txtNick) txtNick->SetEnabled(false);
  if (imgRank) imgRank->SetEnabled(false);
  if (goNickbg) goNickbg->SetActive(false);
  if (goCape) goCape->SetActive(false);
  tagCamera = Camera::main();
  if (goPlayerEffect)
    for (Transform* child : goPlayerEffect->transform().children()) child->gameObject().SetActive(false);
  mpgc = gameObject().GetComponentInChildren<MpGroundCheck>(true);
  InvokeRepeating("afkCheck", afkCheckInterval, afkCheckInterval, [this] { afkCheck(); });
}

void NetworkPlayer::ShowBody(bool on) {
  if (playerModel) playerModel->SetActive(on);
  if (playerCanvas) playerCanvas->SetActive(on);
}

void NetworkPlayer::Update() {
  // The test reads the world target even on a platform, so targetLocalPos and targetRot take
  // effect only while targetPos differs from lastPos.
  if (glm::distance(targetPos, lastPos) < kStill) return;  // waiting for a new position
  ShowBody(true);
  Transform& t = transform();
  const float dt = Time::deltaTime();
  if (IsOnMovingPlatform()) {
    const Vec3 local = t.localPosition();
    if (glm::distance(targetLocalPos, local) >= interpDistance) {
      t.SetLocalPosition(targetLocalPos);
      t.SetRotation(targetRot);
    } else {
      const float k = std::clamp(dt, 0.f, 0.45f);
      newposl = glm::mix(local, targetLocalPos, k);
      newposl.y = Lerp(local.y, targetLocalPos.y, 2.f * k);
      t.SetLocalPosition(newposl);
      t.SetRotation(Nlerp(t.rotation(), targetRot, k));
    }
  } else {
    const Vec3 world = t.position();
    if (glm::distance(targetPos, world) >= interpDistance) {
      t.SetRotation(targetRot);
      t.SetPosition(targetPos);
    } else {
      // The step grows with the frame time: at 60 frames a second k is about 0.083, and height
      // closes twice as fast, about 0.167. The cap of 0.45 keeps the doubled height factor at 0.9,
      // so a slow frame cannot overshoot the target.
      const float k = std::clamp(5.f * dt, 0.f, 0.45f);
      newpos = glm::mix(world, targetPos, k);
      newpos.y = Lerp(world.y, targetPos.y, 2.f * k);
      t.SetPosition(newpos);
      t.SetRotation(Nlerp(t.rotation(), targetRot, k));
    }
  }
  // Fed after the move, so the probe gets this frame's pose.
  if (MpGroundCheck* g = mpgc.get()) {
    const Vec3 l = t.localPosition(), w = t.position();
    const Quat q = t.rotation();
    g->SetLocalPosition(l.x, l.y, l.z);
    g->SetPosition(w.x, w.y, w.z);
    g->SetRotation(q.x, q.y, q.z, q.w);
    g->SetIsOnMovingPlatform(IsOnMovingPlatform());
  }
}

// Hiding takes a full interval without a new target. With 90 seconds, a player who stops at second
// 10 is still shown by the check at 90, which records the target, and is hidden by the one at 180.
void NetworkPlayer::afkCheck() {
  log::Warning("afkCheck: {}", Time::time());
  // Not moved for a whole interval: the player is away, the avatar goes out of sight.
  ShowBody(glm::distance(targetPos, lastPos) >= kStill);
  lastPos = targetPos;
}

void NetworkPlayer::CanvasAyarla(const std::string& nick, const std::string&, int rank_id, int) {
  log::Info("CanvasAyarla");
  if (txtNick) {
    // The nick comes from another client through the server: shown as written, never as markup.
    txtNick->text = EscapeRichText(nick);
    txtNick->SetEnabled(true);
  }
  if (goNickbg) goNickbg->SetActive(true);
  if (!imgRank) return;
  const ScoreBoardManager* board = ScoreBoardManager::i.get();
  if (rank_id != 0 && board && rank_id > 0 && static_cast<size_t>(rank_id) < board->replaceImages.size()) {
    imgRank->sprite = board->replaceImages[static_cast<size_t>(rank_id)];
    imgRank->SetEnabled(true);
  } else {
    imgRank->SetEnabled(false);
  }
}

const std::vector<Material>& NetworkPlayer::CapeMaterials() const {
  if (!itemBilgiCapeMats.empty()) return itemBilgiCapeMats;
  return ItemCatalogue::Document().MaterialsCape;
}

void NetworkPlayer::CapeAyarla(const std::string& cape_str) {
  // The first call decides for good, even when its text is no number; later cards leave the cape
  // alone.
  if (capeAyarlandi) return;
  capeAyarlandi = true;
  const std::optional<int> id = protocol::ParseDecimal(cape_str);
  if (!id) {
    if (goCape) goCape->SetActive(false);
    log::Info("cape_str numerik degil goCape kapa");
    return;
  }
  const std::vector<Material>& mats = CapeMaterials();
  std::string names;
  for (const Material& m : mats) names += (names.empty() ? "" : ", ") + m.name;
  log::Info("cape materials: {}", names);
  log::Info("cape_str numerik cape mat ayarlaniyor. cape_id: {}", *id);
  log::Info("CapeMaterials.Length: {}", mats.size());
  // The remainder keeps the sign of the number; a list without materials has no cape to show.
  const int n = mats.empty() ? 0 : *id % static_cast<int>(mats.size());
  // Numbers past the list wrap around: with 5 materials, 7 shows material 2. Multiples of 5 give 0
  // and -7 gives -2, and both hide the cape, so the index below is in range.
  if (*id == 0 || n <= 0) {
    if (goCape) goCape->SetActive(false);
    return;
  }
  if (!goCape) return;
  goCape->SetActive(true);
  log::Info("cape_id degistiriliyor: {}", n);
  if (MeshRenderer* r = goCape->GetComponent<MeshRenderer>()) r->material() = mats[static_cast<size_t>(n)];
}

void NetworkPlayer::PlayerEffectAyarla(const std::string& playereffect_str) {
  if (effectAyarlandi) return;
  effectAyarlandi = true;
  const std::optional<int> n = protocol::ParseDecimal(playereffect_str);
  // Awake switched all effects off, so a text without a positive number simply leaves none
  // showing.
  if (!n || *n <= 0 || !goPlayerEffect) return;
  const auto& children = goPlayerEffect->transform().children();
  if (static_cast<size_t>(*n - 1) < children.size()) children[static_cast<size_t>(*n - 1)]->gameObject().SetActive(true);
}

void NetworkPlayer::SetParent(const std::string& p) {
  if (p == str_parent) return;
  if (p == "-") {
    transform().SetParent(nullptr, true);
  } else {
    Transform* platform = PlatformCatcher::i ? PlatformCatcher::i->Platform(p) : nullptr;
    if (!platform) return;  // the next position tries again
    transform().SetParent(platform, true);
  }
  // Set last, so that a platform not found leaves the old name here and the comparison at the top
  // lets the next call search again.
  str_parent = p;
}

}  // namespace vn
