#pragma once
// The engine loop. One call of Frame(dt) runs, in this order:
//   1. input snapshot (pumps registered for FramePhase::Input);
//   2. the main-thread queue, then socket events, then HTTP completions (FramePhase::Network);
//      Start of components that have not started yet;
//   3. fixed steps while the accumulator holds fixedDeltaTime: FixedUpdate of every active
//      component, the physics step (with collision and trigger callbacks), then routines waiting
//      for a fixed step;
//   4. Start of components made since, then Update of every active component;
//   5. timers, then routines waiting for the next frame, for seconds or for a condition;
//   6. LateUpdate; render (FramePhase::Render, none in headless); routines waiting for the end of
//      the frame; destruction of objects destroyed during the frame.
// Tests drive frames with their own dt (a manual clock); nothing sleeps.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dispatch.h"
#include "platform/object.h"
#include "platform/scene.h"

namespace vn {

class Physics;
class ComponentRegistry;

struct EngineConfig {
  float fixedDeltaTime = 0.02f;
  Vec3 gravity{0.f, -9.81f, 0.f};
  // Folder holding the scene documents NAME.json.
  std::string scenesDir;
  // Longest stretch of game time one frame may simulate (avoids the spiral after a stall).
  float maximumDeltaTime = 0.3333333f;
};

// Network: socket events; Http: HTTP completions, after every socket's events of the frame.
enum class FramePhase { Input, Network, Http, Render };

class Engine {
 public:
  explicit Engine(EngineConfig config = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The engine of this process; one exists at a time.
  static Engine& Current();
  static Engine* TryCurrent();

  void Frame(float unscaledDt);
  // Convenience for tests and tools: `frames` frames of `dt` each.
  void Run(int frames, float dt);

  // --- time ---
  float time() const;                 // scaled game time; the fixed-step time inside a fixed step
  float deltaTime() const;            // this frame's scaled delta; fixedDeltaTime inside a fixed step
  float unscaledTime() const { return static_cast<float>(unscaledTime_); }
  float unscaledDeltaTime() const { return unscaledDelta_; }
  float realtimeSinceStartup() const { return static_cast<float>(unscaledTime_); }
  float fixedDeltaTime() const { return fixedDeltaTime_; }
  void SetFixedDeltaTime(float dt) { fixedDeltaTime_ = dt; }
  float timeScale() const { return timeScale_; }
  void SetTimeScale(float s) { timeScale_ = s < 0.f ? 0.f : s; }
  uint64_t frameCount() const { return frameCount_; }
  bool inFixedTimeStep() const { return inFixedStep_; }
  double timeExact() const { return inFixedStep_ ? fixedTime_ : time_; }
  double unscaledTimeExact() const { return unscaledTime_; }

  // --- services ---
  Physics& physics() { return *physics_; }
  SceneManager& scenes() { return *scenes_; }
  Dispatcher& dispatcher() { return dispatcher_; }
  // A pump runs once per frame in its phase, in the order registered.
  int AddPump(FramePhase phase, std::function<void()> fn);
  void RemovePump(int id);

  // --- objects ---
  // A new live object in the active scene (or `scene`), with Awake/OnEnable for what it gets.
  GameObject* CreateObject(std::string name, Scene* scene = nullptr);
  // Takes effect at the end of the frame (at once outside a frame).
  void Destroy(GameObject* go);
  void Destroy(Component* c);
  void DontDestroyOnLoad(GameObject* go);
  GameObject* Find(std::string_view nameOrPath) const;  // active objects only
  std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag) const;
  template <class T>
  T* FindObjectOfType(bool includeInactive = false) const {
    for (auto& c : components_)
      if (!c->destroyed())
        if (auto* t = dynamic_cast<T*>(c.get()))
          if (includeInactive || t->isActiveAndEnabled()) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (!c->destroyed())
        if (auto* t = dynamic_cast<T*>(c.get()))
          if (includeInactive || t->isActiveAndEnabled()) out.push_back(t);
    return out;
  }

  // --- used by components and scenes ---
  void ComponentAttached(Component& c);
  void ComponentEnabledChanged(Component& c);
  void ObjectGoesLive(GameObject& go);
  void ObjectActivated(GameObject& go, bool active);
  RoutineId StartRoutine(Component& owner, Routine routine);
  void StopRoutine(RoutineId id);
  void StopRoutines(const Component& owner);
  void AddTimer(Component& owner, std::string name, double delay, double rate, std::function<void()> fn);
  void CancelTimers(const Component& owner, std::string_view name);  // "" cancels all of owner's
  bool HasTimer(const Component& owner, std::string_view name) const;
  void DestroyNow(GameObject& go);
  // Something left the per-frame lists (destroyed, or found to have no such hook): compact them at
  // the end of the frame. Frames where nothing changed skip the compaction.
  void ListsChanged() { listsDirty_ = true; }

 private:
  struct RoutineSlot {
    RoutineId id;
    Routine::Handle handle;
    std::weak_ptr<Object> owner;
    Component* ownerRaw;
  };
  struct Timer {
    uint64_t seq;
    std::weak_ptr<Object> owner;
    const Component* ownerRaw;
    std::string name;
    double due;
    double rate;  // < 0: run once
    std::function<void()> fn;
  };

  void RunStarts();
  void ForEachComponent(std::vector<std::shared_ptr<Component>>& list, Component::Hook bit,
                        void (Component::*hook)());
  void Enable(Component& c);
  void Disable(Component& c);
  void FixedStep();
  void RunTimers();
  void ResumeRoutines(WaitKind phaseKind);
  void Resume(RoutineSlot& slot);
  void RunPumps(FramePhase phase);
  void FlushDestroyed();
  void CompactComponents();

  EngineConfig config_;
  float fixedDeltaTime_;
  float timeScale_ = 1.f;
  double time_ = 0.0, fixedTime_ = 0.0, unscaledTime_ = 0.0, accumulator_ = 0.0;
  float delta_ = 0.f, unscaledDelta_ = 0.f;
  uint64_t frameCount_ = 0;
  bool inFrame_ = false, inFixedStep_ = false;

  std::unique_ptr<Physics> physics_;
  std::unique_ptr<SceneManager> scenes_;
  Dispatcher dispatcher_;

  // Live components in creation order, and the ones with each per-frame hook. Destroyed entries
  // stay (flagged) until the end of the frame, so indices are stable while a phase runs.
  std::vector<std::shared_ptr<Component>> components_, fixedList_, updateList_, lateList_;
  std::vector<std::shared_ptr<Component>> pendingStart_;
  bool listsDirty_ = false;
  std::vector<RoutineSlot> routines_;
  RoutineId nextRoutine_ = 1;
  std::vector<Timer> timers_;
  uint64_t timerSeq_ = 0;
  std::vector<std::weak_ptr<Object>> toDestroy_;
  struct Pump {
    int id;
    FramePhase phase;
    std::function<void()> fn;
  };
  std::vector<Pump> pumps_;
  int nextPump_ = 1;
};

// Static view of the current engine's clock, for game code.
struct Time {
  static float time() { return Engine::Current().time(); }
  static float deltaTime() { return Engine::Current().deltaTime(); }
  static float fixedDeltaTime() { return Engine::Current().fixedDeltaTime(); }
  static float timeScale() { return Engine::Current().timeScale(); }
  static void SetTimeScale(float s) { Engine::Current().SetTimeScale(s); }
  static float unscaledTime() { return Engine::Current().unscaledTime(); }
  static float unscaledDeltaTime() { return Engine::Current().unscaledDeltaTime(); }
  static float realtimeSinceStartup() { return Engine::Current().realtimeSinceStartup(); }
  static uint64_t frameCount() { return Engine::Current().frameCount(); }
};

}  // namespace vn
