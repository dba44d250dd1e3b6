/*
 * Makes the level objects' components known to the scene loader, from teleporters, traps and
 * portals to column generators, skies and small visual items. It first registers the render and
 * state components that these refer to, then uses the presence of Teleporter to tell whether its
 * own part has already run. The two column generators share one template for their fields.
 */
#include "movement/level_manager_columns.h"
#include "movement/portals.h"
#include "movement/random_skybox.h"
#include "movement/registration.h"
#include "movement/teleporter.h"
#include "movement/traps.h"
#include "movement/visual_items.h"
#include "movement/wall_count_down.h"
#include "platform/registry.h"
#include "platform/render.h"
#include "state/harita_bilgi.h"

namespace vn {

namespace {

// Both generators carry the same designer fields.
template <class C>
void ColumnFields(TypeBuilder<C> b) {
  // Accessors taking C& are used instead of member pointers, so the same code works whether C
  // declares a field itself or inherits it, where &C::fark would have the base class's type.
  b.Field("segmentTemplate", [](C& c) -> Ref<GameObject>& { return c.segmentTemplate; })
      .Field("player", [](C& c) -> Ref<GameObject>& { return c.player; })
      .Field("lastAdded", [](C& c) -> Vec3& { return c.lastAdded; })
      .Field("bosluk", [](C& c) -> Vec3& { return c.bosluk; })
      .Field("fark", [](C& c) -> float& { return c.fark; });
}

}  // namespace

void RegisterLevelObjectComponents(ComponentRegistry& r) {
  // Level objects drive animators and renderers and name the surf map list; their types must be
  // known to the same documents.
  RegisterRenderComponents(r);
  // This call and the one before it sit ahead of the guard, so they run again on a repeated call.
  RegisterStateComponents(r);
  // Teleporter is the first type registered below, so finding it means an earlier call got this
  // far. Without this test a second call would register the types below twice.
  if (r.Find("Teleporter")) return;

  r.Register<Teleporter>("Teleporter")
      .Field("TeleportTarget", &Teleporter::TeleportTarget)
      .Field("DieOnLevelComplete", &Teleporter::DieOnLevelComplete)
      .Field("SendKing", &Teleporter::SendKing);

  r.Register<Trap>("Trap")
      .Field("anim", &Trap::anim)
      .Field("effect", &Trap::effect)
      .Field("pushForce", &Trap::pushForce);
  r.Register<TrapPart>("TrapPart").Field("trap", &TrapPart::trap);
  r.Register<TrapTrigger>("TrapTrigger")
      .Field("anim", &TrapTrigger::anim)
      .Field("trap", &TrapTrigger::trap)
      .Field("TrapIdx", &TrapTrigger::TrapIdx)
      .Field("aktiflesetirmeKoruma", &TrapTrigger::aktiflesetirmeKoruma);
  r.Register<TrapManager>("TrapManager")
      .Field("ListTraps", &TrapManager::ListTraps)
      .Field("ListTrapsTriggers", &TrapManager::ListTrapsTriggers);

  r.Register<Portal>("Portal");
  r.Register<PortalManager>("PortalManager")
      .Field("TestPortal", &PortalManager::TestPortal)
      .Field("gameManagerSurf", &PortalManager::gameManagerSurf)
      .Field("PortalHarita", &PortalManager::PortalHarita)
      .Field("PortalCikis", &PortalManager::PortalCikis)
      .Field("playerCollided", &PortalManager::playerCollided);

  r.Register<WallCountDown>("WallCountDown")
      .Field("CountDown", &WallCountDown::CountDown)
      .Field("txtWallCountDown", &WallCountDown::txtWallCountDown)
      .Field("anim", &WallCountDown::anim);

  // Register returns the builder, from which ColumnFields deduces the generator type.
  ColumnFields(r.Register<LevelManagerColumns>("LevelManagerColumns"));
  ColumnFields(r.Register<LevelManagerColumnsAdvanced>("LevelManagerColumnsAdvanced"));

  r.Register<RandomSkybox>("RandomSkybox")
      .Field("HaritaSkybox", &RandomSkybox::HaritaSkybox)
      .Field("HaritaSkyboxCubemap", &RandomSkybox::HaritaSkyboxCubemap)
      .Field("SkyboxAmbientIntensity", &RandomSkybox::SkyboxAmbientIntensity);

  r.Register<RotateItems>("RotateItems");
  r.Register<Billboard>("Billboard");
  r.Register<HideThis>("HideThis")
      .Field("thisTime", &HideThis::thisTime)
      .Field("controlStart", &HideThis::controlStart);
  r.Register<HideMeshRenderer>("HideMeshRenderer");
}

}  // namespace vn
