#pragma once
// The avatar of another player of the room: a body with a name tag (nick and rank picture), an
// optional cape and an optional player effect. Pure display: it glides toward the positions the
// server reports, rides the moving platform the server names, hides itself when the player has not
// moved for a whole idle interval, and feeds its own ground probe so the body animates.
#include <string>
#include <vector>

#include "platform/object.h"
#include "platform/render.h"

namespace vn {

class Text;
class Image;
class MpGroundCheck;

class NetworkPlayer : public Component {
 public:
  std::string playerID;
  Vec3 targetPos{0.f};
  Vec3 targetLocalPos{0.f};
  Quat targetRot = MakeQuat(0.f, 0.f, 0.f, 0.f);
  Vec3 newpos{0.f}, newposl{0.f};
  // At or beyond this distance from its target the avatar jumps there instead of gliding.
  float interpDistance = 8.f;
  // Seconds between idle checks.
  float afkCheckInterval = 90.f;
  Vec3 lastPos{0.f};
  // The platform the avatar rides ("-" for none; empty until the first position).
  std::string str_parent;
  bool capeAyarlandi = false, effectAyarlandi = false;

  // Designer-set parts.
  Ref<Text> txtNick;
  Ref<Image> imgRank;
  Ref<GameObject> goNickbg;
  Ref<GameObject> goCape;          // has the cape's mesh renderer
  Ref<GameObject> goPlayerEffect;  // child n - 1 is player effect n
  Ref<GameObject> playerModel;
  Ref<GameObject> playerCanvas;
  // Cape materials by cape number; left empty, the catalogue's cape materials.
  std::vector<Material> itemBilgiCapeMats;

  Ref<MpGroundCheck> mpgc;
  // The camera the name tag faces (the main camera when the avatar was made).
  Ref<Camera> tagCamera;

  void Awake() override;
  void Update() override;

  void CanvasAyarla(const std::string& nick, const std::string& rank_str, int rank_id, int score);
  void CapeAyarla(const std::string& cape_str);
  void PlayerEffectAyarla(const std::string& playereffect_str);
  void SetParent(const std::string& p);
  bool IsOnMovingPlatform() const { return str_parent != "-"; }
  void afkCheck();

 private:
  void ShowBody(bool on);
  const std::vector<Material>& CapeMaterials() const;
};

}  // namespace vn
