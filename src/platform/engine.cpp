/*
 * Drives the game one frame at a time: Frame advances the clocks, then calls pumps, queued work,
 * Start hooks, fixed steps, Update, timers, routines, LateUpdate and rendering in a fixed order.
 * Components enter through ComponentAttached, which puts them in the lists the phases walk, and
 * Enable moves them through Awake, OnEnable and a queued Start. Hooks can add or destroy things
 * while those lists are being walked, so the phases go by index, destruction waits for the end of
 * the frame, and slots are blanked first and erased later by CompactComponents. Game hooks run
 * inside Guarded, so a throwing one costs a log line and not the frame.
 */
#include "platform/engine.h"

#include <algorithm>
#include <exception>

#include "platform/log.h"
#include "platform/physics.h"
#include "platform/registry.h"

namespace vn {
namespace {
Engine* g_current = nullptr;
// Delays arrive as floats and clocks sum float steps: 0.1f is not five steps of 0.02f exactly.
constexpr double kTimeSlack = 1e-6;

// Runs one game hook; a failure is logged and the frame goes on.
template <class F>
void Guarded(const char* what, const Object& who, F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    log::Error("{} of '{}' failed: {}", what, who.name, e.what());
  } catch (...) {
    log::Error("{} of '{}' failed", what, who.name);
  }
}
}  // namespace

namespace detail {
// These let routine code read the clocks without holding an engine; with no current engine they
// give 0.
uint64_t RoutineFrame() { return g_current ? g_current->frameCount() : 0; }
double RoutineScaledTime() { return g_current ? g_current->timeExact() : 0.0; }
double RoutineRealTime() { return g_current ? g_current->unscaledTimeExact() : 0.0; }
}  // namespace detail

// Physics is built before the scene manager and torn down after it. The newest engine takes over
// g_current; when that one is destroyed the pointer goes to null, not back to the older engine.
Engine::Engine(EngineConfig config) : config_(std::move(config)), fixedDeltaTime_(config_.fixedDeltaTime) {
  if (g_current) log::Warning("a second engine was created; the newest one is current");
  g_current = this;
  RegisterPlatformComponents(ComponentRegistry::Global());
  physics_ = std::make_unique<Physics>(*this);
  physics_->SetGravity(config_.gravity);
  scenes_ = std::make_unique<SceneManager>(*this, config_.scenesDir);
}

Engine::~Engine() {
  // With inFrame_ off, a Destroy made by a hook during teardown acts at once; no later frame would
  // flush the queue.
  inFrame_ = false;
  // Objects go first, while physics, timers and routines still exist for their OnDisable and
  // OnDestroy hooks to use.
  scenes_->DestroyAll();
  // Coroutine frames are freed only by an explicit destroy; clearing the vector alone would leak
  // those still suspended.
  for (auto& r : routines_)
    if (r.handle) r.handle.destroy();
  routines_.clear();
  timers_.clear();
  components_.clear();
  fixedList_.clear();
  updateList_.clear();
  lateList_.clear();
  pendingStart_.clear();
  scenes_.reset();
  physics_.reset();
  if (g_current == this) g_current = nullptr;
}

// For callers that cannot go on without an engine: it ends the process when there is none.
// TryCurrent returns null instead.
Engine& Engine::Current() {
  if (!g_current) {
    log::Error("no engine exists");
    std::terminate();
  }
  return *g_current;
}
Engine* Engine::TryCurrent() { return g_current; }

// Inside a fixed step both time() and deltaTime() switch to the fixed clock, so the same game code
// gives right results from FixedUpdate and from Update.
float Engine::time() const { return static_cast<float>(inFixedStep_ ? fixedTime_ : time_); }
float Engine::deltaTime() const { return inFixedStep_ ? fixedDeltaTime_ : delta_; }

// Pumps of one phase run in the order they were added. The id is what RemovePump takes.
int Engine::AddPump(FramePhase phase, std::function<void()> fn) {
  pumps_.push_back({nextPump_, phase, std::move(fn)});
  return nextPump_++;
}
void Engine::RemovePump(int id) {
  pumps_.erase(std::remove_if(pumps_.begin(), pumps_.end(), [id](const Pump& p) { return p.id == id; }),
               pumps_.end());
}
// The size is read again on each pass, so a pump added for the phase now running still runs in
// this same pass.
void Engine::RunPumps(FramePhase phase) {
  // A pump may add pumps (the first use of a service made inside another's pump), which can move
  // the vector: run a copy.
  for (size_t i = 0; i < pumps_.size(); ++i)
    if (pumps_[i].phase == phase) {
      auto fn = pumps_[i].fn;
      fn();
    }
}

void Engine::Run(int frames, float dt) {
  for (int i = 0; i < frames; ++i) Frame(dt);
}

void Engine::Frame(float unscaledDt) {
  // While this is set, Destroy only queues, so no object disappears under a phase that is walking
  // the lists.
  inFrame_ = true;
  ++frameCount_;
  if (unscaledDt < 0.f) unscaledDt = 0.f;
  unscaledDelta_ = unscaledDt;
  unscaledTime_ += unscaledDt;
  // The cap applies before the time scale: a 0.5 s hitch with a maximum of 0.1 and a scale of 2
  // moves game time by 0.2. unscaledTime_ has already taken the full 0.5. The cap also bounds how
  // many fixed steps one slow frame can cause.
  const float scaled = std::min(unscaledDt, config_.maximumDeltaTime) * timeScale_;
  delta_ = scaled;
  time_ += scaled;

  // 1. input
  RunPumps(FramePhase::Input);
  // 2. queued work, network, scenes that finished loading in the background
  scenes_->PollAsync();
  // Runs before the network and HTTP pumps, so work posted by other threads is handled ahead of
  // their events.
  dispatcher_.Drain();
  RunPumps(FramePhase::Network);
  RunPumps(FramePhase::Http);
  // Objects made by a finished scene load, a job or a network event get their Start before the
  // first fixed step sees them.
  RunStarts();

  // 3. fixed steps
  accumulator_ += scaled;
  // The remainder carries over: with a fixed step of 0.02, a frame of 0.05 runs two steps and
  // leaves about 0.01 for the next frame. A short frame may run none. The test for a positive step
  // prevents an endless loop when the step is 0.
  while (accumulator_ >= fixedDeltaTime_ && fixedDeltaTime_ > 0.f) {
    accumulator_ -= fixedDeltaTime_;
    fixedTime_ += fixedDeltaTime_;
    inFixedStep_ = true;
    FixedStep();
    inFixedStep_ = false;
  }

  // 4. Update
  RunStarts();
  ForEachComponent(updateList_, Component::kUpdate, &Component::Update);

  // 5. timers and routines
  RunTimers();
  ResumeRoutines(WaitKind::NextFrame);

  // 6. LateUpdate, render, end of frame
  ForEachComponent(lateList_, Component::kLateUpdate, &Component::LateUpdate);
  RunPumps(FramePhase::Render);
  ResumeRoutines(WaitKind::EndOfFrame);
  // Comes after the last hooks of the frame and before compaction, so components destroyed this
  // frame also leave the lists this frame.
  FlushDestroyed();
  CompactComponents();
  inFrame_ = false;
}

// FixedUpdate runs before the physics step, so forces and moves set there count in this step;
// routines waiting for the fixed step then see its result.
void Engine::FixedStep() {
  ForEachComponent(fixedList_, Component::kFixedUpdate, &Component::FixedUpdate);
  physics_->Step(fixedDeltaTime_);
  ResumeRoutines(WaitKind::FixedStep);
}

void Engine::ForEachComponent(std::vector<std::shared_ptr<Component>>& list, Component::Hook bit,
                              void (Component::*hook)()) {
  const size_t n = list.size();  // components made during the phase wait for the next frame
  for (size_t i = 0; i < n; ++i) {
    // The list is indexed anew each time because a hook may attach components and make the vector
    // reallocate. Entries are erased only in CompactComponents, so the index stays valid and the
    // list keeps the component alive during its hook.
    Component* c = list[i].get();
    if (!c->hasHook(bit) || !c->started_ || !c->isActiveAndEnabled()) continue;
    Guarded("frame hook", *c, [&] { (c->*hook)(); });
  }
}

void Engine::RunStarts() {
  if (pendingStart_.empty()) return;
  // Start may create components (and so new pending starts): run until none is left that can start.
  for (size_t i = 0; i < pendingStart_.size(); ++i) {
    // A copy of the pointer, since Start may append to pendingStart_ and move its storage.
    auto c = pendingStart_[i];
    if (c->destroyed() || c->started_ || !c->isActiveAndEnabled()) continue;
    // Set before the call, so a Start that throws or re-enters is not run a second time.
    c->started_ = true;
    Guarded("Start", *c, [&] { c->Start(); });
  }
  pendingStart_.erase(std::remove_if(pendingStart_.begin(), pendingStart_.end(),
                                     [](const std::shared_ptr<Component>& c) {
                                       // Components that are inactive or disabled stay queued with
                                       // queuedStart_ still set, so enabling them later does not
                                       // queue them twice.
                                       const bool done = c->destroyed() || c->started_;
                                       if (done) c->queuedStart_ = false;
                                       return done;
                                     }),
                      pendingStart_.end());
}

// ------------------------------------------------------------ lifecycle

void Engine::Enable(Component& c) {
  // The flags are set before each hook runs, so a hook that toggles its own component cannot
  // trigger itself again. Awake and Start happen once per component, while OnEnable can repeat
  // after each Disable.
  if (!c.awoken_) {
    c.awoken_ = true;
    Guarded("Awake", c, [&] { c.Awake(); });
    if (c.destroyed() || !c.isActiveAndEnabled()) return;  // Awake may switch it off
  }
  if (!c.onEnabledCalled_) {
    c.onEnabledCalled_ = true;
    Guarded("OnEnable", c, [&] { c.OnEnable(); });
  }
  if (!c.started_ && !c.queuedStart_) {
    c.queuedStart_ = true;
    pendingStart_.push_back(std::static_pointer_cast<Component>(c.shared_from_this()));
  }
}

void Engine::Disable(Component& c) {
  // OnDisable is called only to answer an earlier OnEnable, so calling this on a component that is
  // already off does nothing.
  if (c.onEnabledCalled_) {
    c.onEnabledCalled_ = false;
    Guarded("OnDisable", c, [&] { c.OnDisable(); });
  }
}

void Engine::ComponentAttached(Component& c) {
  // Every component joins all three phase lists at first; ForEachComponent skips those without the
  // hook, and a later compaction prunes them.
  auto sp = std::static_pointer_cast<Component>(c.shared_from_this());
  components_.push_back(sp);
  fixedList_.push_back(sp);
  updateList_.push_back(sp);
  lateList_.push_back(sp);
  GameObject& go = c.gameObject();
  // On an inactive object no hook runs yet; ObjectActivated makes up for it.
  if (!go.activeInHierarchy()) return;
  // Awake runs for every component, enabled or not, once its object is active.
  if (!c.awoken_ && !c.enabled()) {
    c.awoken_ = true;
    Guarded("Awake", c, [&] { c.Awake(); });
    return;
  }
  if (c.enabled()) Enable(c);
}

void Engine::ComponentEnabledChanged(Component& c) {
  if (c.enabled())
    Enable(c);
  else
    Disable(c);
}

void Engine::ObjectGoesLive(GameObject& go) {
  go.live_ = true;
  // A copy, because Awake may add components to this object while the loop runs.
  const auto comps = go.components_;
  for (auto& c : comps) ComponentAttached(*c);
}

void Engine::ObjectActivated(GameObject& go, bool active) {
  const auto comps = go.components_;
  for (auto& c : comps) {
    if (c->destroyed()) continue;
    if (active) {
      if (!c->awoken_ && !c->enabled()) {
        c->awoken_ = true;
        Guarded("Awake", *c, [&] { c->Awake(); });
      } else if (c->enabled()) {
        Enable(*c);
      }
    } else {
      Disable(*c);
      // Deactivation ends routines for good; reactivating does not resume them. Timers are left
      // alone, and RunTimers does not look at activity, so they keep firing.
      StopRoutines(*c);
    }
  }
}

GameObject* Engine::CreateObject(std::string name, Scene* scene) {
  auto go = std::make_shared<GameObject>(*this, std::move(name));
  // Taken before the scene receives ownership and go is moved from.
  GameObject* raw = go.get();
  Scene* target = scene ? scene : scenes_->GetActiveScene();
  scenes_->Adopt(*target, std::move(go));
  raw->live_ = true;
  return raw;
}

void Engine::Destroy(GameObject* go) {
  if (!go || go->destroyed()) return;
  if (!inFrame_) {
    DestroyNow(*go);
    return;
  }
  // A weak reference, so queuing an object twice, or one that dies before the flush, is harmless:
  // FlushDestroyed skips what is gone or already destroyed.
  toDestroy_.push_back(go->weak_from_this());
}

void Engine::Destroy(Component* c) {
  if (!c || c->destroyed()) return;
  if (inFrame_) {
    toDestroy_.push_back(c->weak_from_this());
    return;
  }
  // The order matters: the hooks run while the component still counts as alive, then the flag is
  // set, and only then do its routines and timers end, including those the hooks started.
  Disable(*c);
  if (c->awoken_) Guarded("OnDestroy", *c, [&] { c->OnDestroy(); });
  c->destroyed_ = true;
  ListsChanged();
  StopRoutines(*c);
  CancelTimers(*c, {});
  auto& list = c->gameObject().components_;
  list.erase(std::remove_if(list.begin(), list.end(), [c](auto& p) { return p.get() == c; }), list.end());
}

void Engine::DestroyNow(GameObject& go) {
  if (go.destroyed()) return;
  auto keep = go.shared_from_this();  // the scene drops its reference below
  // Children first, as they were built last.
  const auto kids = go.transform().children();
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) DestroyNow((*it)->gameObject());
  // OnDisable goes to all components before the first OnDestroy, so no component is torn down
  // while a sibling still thinks it is enabled.
  const bool wasActive = go.live_ && go.activeInHierarchy();
  const auto comps = go.components_;
  for (auto& c : comps) {
    if (c->destroyed()) continue;
    if (wasActive) Disable(*c);
  }
  for (auto& c : comps) {
    if (c->destroyed()) continue;
    if (c->awoken_) Guarded("OnDestroy", *c, [&] { c->OnDestroy(); });
    c->destroyed_ = true;
    StopRoutines(*c);
    CancelTimers(*c, {});
  }
  ListsChanged();
  go.destroyed_ = true;
  go.transform().Detach();
  scenes_->Release(go);
  go.live_ = false;
}

void Engine::FlushDestroyed() {
  // Destroying may queue more (OnDestroy destroying others): loop until quiet.
  for (int guard = 0; guard < 16 && !toDestroy_.empty(); ++guard) {
    auto batch = std::move(toDestroy_);
    toDestroy_.clear();
    const bool was = inFrame_;
    // With the flag off, the calls below destroy at once; otherwise Destroy(c) would put the
    // component back in the queue.
    inFrame_ = false;
    for (auto& w : batch) {
      auto o = w.lock();
      if (!o || o->destroyed()) continue;
      if (auto* go = dynamic_cast<GameObject*>(o.get()))
        DestroyNow(*go);
      else if (auto* c = dynamic_cast<Component*>(o.get()))
        Destroy(c);
    }
    inFrame_ = was;
  }
}

void Engine::CompactComponents() {
  // Routines and timers are few; the component lists can be long, so they wait for a change.
  routines_.erase(std::remove_if(routines_.begin(), routines_.end(), [](const RoutineSlot& r) { return !r.handle; }),
                  routines_.end());
  timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [](const Timer& t) { return !t.fn; }), timers_.end());
  if (!listsDirty_) return;
  listsDirty_ = false;
  auto dead = [](const std::shared_ptr<Component>& c) { return c->destroyed(); };
  components_.erase(std::remove_if(components_.begin(), components_.end(), dead), components_.end());
  auto prune = [&](std::vector<std::shared_ptr<Component>>& l, Component::Hook bit) {
    l.erase(std::remove_if(l.begin(), l.end(), [&](auto& c) { return c->destroyed() || !c->hasHook(bit); }), l.end());
  };
  prune(fixedList_, Component::kFixedUpdate);
  prune(updateList_, Component::kUpdate);
  prune(lateList_, Component::kLateUpdate);
}

void Engine::DontDestroyOnLoad(GameObject* go) {
  if (!go) return;
  // The whole hierarchy moves: passing a child takes its topmost ancestor and everything below it
  // along.
  GameObject& root = go->transform().root().gameObject();
  scenes_->MoveToScene(root, scenes_->DontDestroyScene());
}

GameObject* Engine::Find(std::string_view nameOrPath) const {
  // "a/b/c" is a path from a root object; a plain name matches any active object.
  const size_t slash = nameOrPath.find('/');
  for (Scene* s : scenes_->LoadedScenes()) {
    for (auto& go : s->objects()) {
      if (go->destroyed() || !go->activeInHierarchy()) continue;
      if (slash == std::string_view::npos) {
        if (go->name == nameOrPath) return go.get();
      } else if (!go->transform().parent() && go->name == nameOrPath.substr(0, slash)) {
        if (Transform* t = go->transform().Find(nameOrPath.substr(slash + 1)))
          if (t->gameObject().activeInHierarchy()) return &t->gameObject();
      }
    }
  }
  return nullptr;
}

std::vector<GameObject*> Engine::FindGameObjectsWithTag(std::string_view tag) const {
  std::vector<GameObject*> out;
  for (Scene* s : scenes_->LoadedScenes())
    for (auto& go : s->objects())
      if (!go->destroyed() && go->tag == tag && go->activeInHierarchy()) out.push_back(go.get());
  return out;
}

// ------------------------------------------------------------ routines

RoutineId Engine::StartRoutine(Component& owner, Routine routine) {
  // From here the engine owns the coroutine frame, so each path out must destroy it or store it in
  // a slot. 0 means that nothing was started.
  Routine::Handle h = routine.Release();
  if (!h) return 0;
  if (owner.destroyed() || !owner.gameObject().activeInHierarchy()) {
    log::Warning("routine not started: '{}' is inactive", owner.gameObject().name);
    h.destroy();
    return 0;
  }
  const RoutineId id = nextRoutine_++;
  routines_.push_back({id, h, owner.weak_from_this(), &owner});
  // Run to the first wait at once. The slot may move while it runs (a nested start), so find it again.
  RoutineSlot copy = routines_.back();
  Resume(copy);
  if (!copy.handle)
    for (auto& r : routines_)
      if (r.id == id) r.handle = {};
  // The id is returned even if the routine already ran to its end; stopping it then finds no live
  // handle and does nothing.
  return id;
}

void Engine::Resume(RoutineSlot& slot) {
  Routine::Handle h = slot.handle;
  // None marks the routine as running. StopRoutine and StopRoutines rely on it, because destroying
  // a coroutine that is not suspended is undefined behaviour.
  h.promise().wait = WaitKind::None;
  h.resume();
  if (h.promise().error) {
    try {
      std::rethrow_exception(h.promise().error);
    } catch (const std::exception& e) {
      log::Error("routine of '{}' failed: {}", slot.ownerRaw->gameObject().name, e.what());
    } catch (...) {
      log::Error("routine of '{}' failed", slot.ownerRaw->gameObject().name);
    }
  }
  // Also reached when the routine was stopped while running: it carried on to its next suspension
  // and is freed here. All copies of the handle are cleared first, so nobody resumes or destroys
  // it again.
  if (h.promise().finished || h.promise().error) {
    // The slot may already have been stopped from inside the routine.
    for (auto& r : routines_)
      if (r.handle == h) r.handle = {};
    if (slot.handle == h) slot.handle = {};
    h.destroy();
  }
}

void Engine::StopRoutine(RoutineId id) {
  for (auto& r : routines_)
    if (r.id == id && r.handle) {
      // A routine stopping itself from inside is left to finish its current resume.
      if (r.handle.promise().wait == WaitKind::None) {
        r.handle.promise().wait = WaitKind::None;
        r.handle.promise().finished = true;
        continue;
      }
      r.handle.destroy();
      r.handle = {};
    }
}

void Engine::StopRoutines(const Component& owner) {
  for (auto& r : routines_)
    if (r.ownerRaw == &owner && r.handle) {
      if (r.handle.promise().wait == WaitKind::None) {  // running right now
        r.handle.promise().finished = true;
        continue;
      }
      r.handle.destroy();
      r.handle = {};
    }
}

void Engine::ResumeRoutines(WaitKind phase) {
  // Routines started during this pass lie beyond n and already ran to their first wait in
  // StartRoutine.
  const size_t n = routines_.size();
  for (size_t i = 0; i < n; ++i) {
    if (!routines_[i].handle) continue;
    // Worked on as a copy, since a resumed routine may start others and move the vector;
    // routines_[i] is looked up again for each write.
    RoutineSlot slot = routines_[i];
    auto& p = slot.handle.promise();
    if (p.finished) {
      slot.handle.destroy();
      routines_[i].handle = {};
      continue;
    }
    // The lock also keeps the owner alive while its routine runs.
    auto owner = slot.owner.lock();
    auto* comp = static_cast<Component*>(slot.ownerRaw);
    if (!owner || comp->destroyed() || !comp->gameObject().activeInHierarchy()) {
      slot.handle.destroy();
      routines_[i].handle = {};
      continue;
    }
    bool ready = false;
    switch (p.wait) {
      // frameArmed keeps a wait from ending in the frame it began: one armed in frame 7 is passed
      // over while frameCount_ is 7 and first considered in frame 8.
      case WaitKind::NextFrame: ready = phase == WaitKind::NextFrame && p.frameArmed < frameCount_; break;
      case WaitKind::Seconds:
        // Measured on scaled time, so a time scale of 0 holds this wait, while Realtime keeps
        // counting.
        ready = phase == WaitKind::NextFrame && p.frameArmed < frameCount_ && time_ >= p.until - kTimeSlack;
        break;
      case WaitKind::Realtime:
        ready = phase == WaitKind::NextFrame && p.frameArmed < frameCount_ && unscaledTime_ >= p.until - kTimeSlack;
        break;
      case WaitKind::Until:
        if (phase == WaitKind::NextFrame && p.frameArmed < frameCount_) {
          try {
            ready = p.condition();
          } catch (const std::exception& e) {
            log::Error("routine condition of '{}' failed: {}", comp->gameObject().name, e.what());
            slot.handle.destroy();
            routines_[i].handle = {};
            continue;
          }
        }
        break;
      case WaitKind::FixedStep: ready = phase == WaitKind::FixedStep; break;
      case WaitKind::EndOfFrame: ready = phase == WaitKind::EndOfFrame; break;
      case WaitKind::None: break;
    }
    if (!ready) continue;
    Resume(slot);
    if (!slot.handle) routines_[i].handle = {};
  }
}

// ------------------------------------------------------------ timers

void Engine::AddTimer(Component& owner, std::string name, double delay, double rate, std::function<void()> fn) {
  // A negative delay counts as 0, so the timer is due at the next RunTimers. A rate of 0 or less
  // makes it fire once.
  timers_.push_back({++timerSeq_, owner.weak_from_this(), &owner, std::move(name), timeExact() + std::max(0.0, delay),
                     rate, std::move(fn)});
}

void Engine::CancelTimers(const Component& owner, std::string_view name) {
  // An empty name matches all timers of the owner. Clearing fn instead of erasing keeps the vector
  // steady for a RunTimers pass that may be under way.
  for (auto& t : timers_)
    if (t.ownerRaw == &owner && (name.empty() || t.name == name)) t.fn = nullptr;
}

bool Engine::HasTimer(const Component& owner, std::string_view name) const {
  for (auto& t : timers_)
    if (t.fn && t.ownerRaw == &owner && (name.empty() || t.name == name)) return true;
  return false;
}

void Engine::RunTimers() {
  // Due timers fire in order of due time, then of creation. A repeating timer whose rate is
  // shorter than the frame fires once per period that elapsed.
  for (int guard = 0; guard < 10000; ++guard) {
    Timer* next = nullptr;
    for (auto& t : timers_) {
      if (!t.fn) continue;
      auto o = t.owner.lock();
      if (!o || o->destroyed()) {
        t.fn = nullptr;
        continue;
      }
      // Five frames of 0.02f add up to about 0.0999999978, just under a 0.1f delay of about
      // 0.1000000015; the slack lets the timer fire on the fifth frame instead of the sixth.
      if (t.due > time_ + kTimeSlack) continue;
      if (!next || t.due < next->due || (t.due == next->due && t.seq < next->seq)) next = &t;
    }
    if (!next) return;
    // Everything needed from the timer is read, and its next due time set, before the callback
    // runs, as an added timer may move the vector and leave next dangling. A timer due at 1.0 with
    // rate 0.1 fires for 1.0, 1.1 and 1.2 when time_ is 1.25, then waits for 1.3.
    std::function<void()> fn = next->fn;
    const uint64_t seq = next->seq;
    if (next->rate > 0)
      next->due += next->rate;
    else
      next->fn = nullptr;
    const Component* owner = next->ownerRaw;
    Guarded("timer", *owner, fn);
    (void)seq;
  }
}

}  // namespace vn
