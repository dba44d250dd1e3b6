/*
 * Plays keyframed clips on a tree of game objects, steered by a small state machine with one
 * current state per layer. On a fixed step each layer may take a transition or else advance its
 * clock, and then the clips of all layers are sampled and written to their targets in layer order,
 * so a higher layer wins where two move the same property. Play enters a state directly and poses
 * at once. The codecs at the end read and write the scene data, and their checks on key order,
 * non-empty tracks and positive length are what the sampling relies on.
 */
#include "platform/animation.h"

#include <cmath>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/physics.h"

namespace vn {

// ---------------------------------------------------------------- sampling

Vec3 AnimTrack::Sample(float t) const {
  // Outside the keyed range the nearest end value is held. These early returns also settle tracks
  // with a single key, so the code below has at least two keys and a t strictly before the last
  // one.
  if (keys.empty()) return Vec3(0.f);
  if (t <= keys.front().time) return keys.front().value;
  if (t >= keys.back().time) return keys.back().value;
  // The last key at or before t; keys are few, a walk is enough.
  size_t i = 0;
  while (i + 1 < keys.size() && keys[i + 1].time <= t) ++i;
  // t lies before the last key, so i + 1 exists. With equal key times the walk ends on the last of
  // them, which makes a jump: for keys at 0, 1, 1, 2 and t = 1, i is 2. It also means b.time is
  // above a.time, so the division below is never by zero.
  const AnimKey& a = keys[i];
  const AnimKey& b = keys[i + 1];
  // An on/off value has no halfway, so Active tracks hold the earlier key whatever their
  // interpolation says.
  if (property == AnimProperty::Active || interpolation == AnimInterpolation::Step) return a.value;
  float u = (t - a.time) / (b.time - a.time);
  // Eases in and out with zero slope at both keys. For keys at 1 s and 3 s with values 0 and 10, t
  // = 1.5 gives u = 0.25: linear yields 2.5, while smooth makes u 0.15625 and yields 1.5625.
  if (interpolation == AnimInterpolation::Smooth) u = u * u * (3.f - 2.f * u);
  // Blends each component on its own, Euler angles included: a track from 350 to 10 sweeps down
  // through 180 instead of taking the short way round.
  return a.value + (b.value - a.value) * u;
}

// Maps the ever-growing elapsed time to a time inside the clip. For a length of 2 and an elapsed
// time of 3, Once gives 2, Loop gives 1, and PingPong gives 4 - 3 = 1 on its way back.
float AnimationClip::ClipTime(float elapsed) const {
  // fmod by a zero length would give NaN.
  if (length <= 0.f) return 0.f;
  // A negative speed can take the clock below 0; the clip then rests on its first pose.
  if (elapsed < 0.f) elapsed = 0.f;
  switch (loop) {
    case AnimLoop::Once:
      return std::min(elapsed, length);
    case AnimLoop::Loop:
      // At exactly `length` this wraps to 0, so the final pose of a loop is passed over, not held.
      return std::fmod(elapsed, length);
    case AnimLoop::PingPong: {
      const float p = std::fmod(elapsed, 2.f * length);
      return p <= length ? p : 2.f * length - p;
    }
  }
  return 0.f;
}

// ---------------------------------------------------------------- parameters

const Animator::Param* Animator::Find(std::string_view name) const {
  auto it = params_.find(name);
  return it == params_.end() ? nullptr : &it->second;
}

// Creates the parameter on first use and lets the latest setter decide its kind. The getters check
// the kind, so a name set as an integer and then as a bool reads 0 from GetInteger.
Animator::Param& Animator::Slot(std::string_view name, Kind kind) {
  auto it = params_.find(name);
  if (it == params_.end()) it = params_.emplace(std::string(name), Param{}).first;
  it->second.kind = kind;
  return it->second;
}

void Animator::SetBool(std::string_view name, bool v) { Slot(name, Kind::Bool).b = v; }
void Animator::SetInteger(std::string_view name, int v) { Slot(name, Kind::Int).i = v; }
void Animator::SetFloat(std::string_view name, float v) { Slot(name, Kind::Float).f = v; }
// Stays raised until a transition uses it or ResetTrigger lowers it. Raising it twice before then
// counts once.
void Animator::SetTrigger(std::string_view name) { Slot(name, Kind::Trigger).b = true; }
void Animator::ResetTrigger(std::string_view name) { Slot(name, Kind::Trigger).b = false; }

// A missing name and a parameter of another kind both read as false, raised triggers included; use
// IsTriggerSet for those.
bool Animator::GetBool(std::string_view name) const {
  const Param* p = Find(name);
  return p && p->kind == Kind::Bool && p->b;
}
int Animator::GetInteger(std::string_view name) const {
  const Param* p = Find(name);
  return p && p->kind == Kind::Int ? p->i : 0;
}
float Animator::GetFloat(std::string_view name) const {
  const Param* p = Find(name);
  return p && p->kind == Kind::Float ? p->f : 0.f;
}
bool Animator::IsTriggerSet(std::string_view name) const {
  const Param* p = Find(name);
  return p && p->kind == Kind::Trigger && p->b;
}
// True for a parameter of any kind. ResetTrigger is enough to create one, since it goes through
// Slot.
bool Animator::HasParameter(std::string_view name) const { return Find(name) != nullptr; }

// ---------------------------------------------------------------- states

const AnimationClip* Animator::FindClip(std::string_view name) const {
  // The first clip with the name wins. The pointer leads into `clips`, so changing that list
  // invalidates it.
  for (const AnimationClip& c : clips)
    if (c.name == name) return &c;
  return nullptr;
}

const AnimState* Animator::FindState(std::string_view name) const {
  for (const AnimState& s : states)
    if (s.name == name) return &s;
  return nullptr;
}

// Grows the list on demand, which can move the layers in memory: references taken before this call
// must not be used after it. Negative indices mean layer 0.
Animator::Layer& Animator::LayerAt(int layer) {
  const size_t n = static_cast<size_t>(std::max(layer, 0));
  if (layers_.size() <= n) layers_.resize(n + 1);
  return layers_[n];
}

// Restarts the layer in the given state, unknown names included. When no clip is found the layer
// keeps the state name but poses nothing and its clock stands still.
void Animator::Enter(int layer, std::string_view state, float elapsed) {
  Layer& l = LayerAt(layer);
  l.state = std::string(state);
  l.elapsed = elapsed;
  l.clip.clear();
  l.stateSpeed = 1.f;
  if (const AnimState* s = FindState(state)) {
    // Copied on entry, so a later change to the state's speed shows only when the state is entered
    // again.
    l.stateSpeed = s->speed;
    if (FindClip(s->clip)) l.clip = s->clip;
  } else if (states.empty() && FindClip(state)) {
    // Without a state list every clip is a state of its own name.
    l.clip = std::string(state);
  }
  // These follow the latest entry on whichever layer it happened, and normalizedTime() reports on
  // that layer.
  currentState_ = l.state;
  currentLayer_ = std::max(layer, 0);
}

void Animator::Awake() {
  if (currentState_.empty()) currentState_ = defaultState;
  // If Play ran before Awake, a layer already exists and the default state must not replace it. No
  // pose is written here; that is left to Play or the next fixed step.
  if (layers_.empty() && !defaultState.empty()) {
    Enter(0, defaultState, 0.f);
    if (FindState(defaultState) == nullptr && FindClip(defaultState) == nullptr && (!clips.empty() || !states.empty()))
      log::Error("Animator '{}': no state or clip '{}', please report to Quennel", gameObject().name, defaultState);
  }
}

void Animator::Play(std::string_view stateName, int layer, float normalizedTime) {
  Enter(layer, stateName, 0.f);
  Layer& l = LayerAt(layer);
  // Enter has to come first, because it decides which clip gives the length. A normalizedTime of
  // 0.5 on a 4 s clip starts at 2 s; values above 1 are kept and ClipTime wraps or clamps them.
  if (const AnimationClip* clip = ClipOf(l)) l.elapsed = std::max(normalizedTime, 0.f) * clip->length;
  // Kept as passed, so normalizedTime() has an answer for a state without a clip.
  l.normalized = normalizedTime;
  ++playCount_;
  // Poses right away, so the new state shows without waiting for the next FixedUpdate.
  Apply();
}

// Not wrapped: a looping 2 s clip after 5 s reports 2.5, where the whole part counts finished
// rounds.
float Animator::normalizedTime() const {
  if (static_cast<size_t>(currentLayer_) >= layers_.size()) return 0.f;
  const Layer& l = layers_[static_cast<size_t>(currentLayer_)];
  const AnimationClip* c = ClipOf(l);
  if (!c || c->length <= 0.f) return l.normalized;
  return l.elapsed / c->length;
}

const std::string& Animator::StateOf(int layer) const {
  // Static, so the reference returned for a missing layer stays valid.
  static const std::string kNone;
  if (layer < 0 || static_cast<size_t>(layer) >= layers_.size()) return kNone;
  return layers_[static_cast<size_t>(layer)].state;
}

bool Animator::IsFinished(int layer) const {
  if (layer < 0 || static_cast<size_t>(layer) >= layers_.size()) return false;
  const AnimationClip* c = ClipOf(layers_[static_cast<size_t>(layer)]);
  // Only Once clips finish. An atEnd transition therefore does not fire from a looping state or
  // from one without a clip.
  return c && c->loop == AnimLoop::Once && layers_[static_cast<size_t>(layer)].elapsed >= c->length;
}

// Transitions are tried in list order and the first that holds is taken, so their order is their
// priority. The layer must already exist.
bool Animator::TakeTransition(int layer) {
  const Layer& l = layers_[static_cast<size_t>(layer)];
  for (const AnimTransition& t : transitions) {
    const AnimState* to = FindState(t.to);
    // A target that is not in `states` may be a clip used as its own state; those live on layer 0.
    const int toLayer = to ? to->layer : 0;
    if (t.from == "*" || t.from.empty()) {
      // An any-state transition is weighed only on the layer its target belongs to, so other
      // layers cannot set it off.
      if (toLayer != layer || l.state == t.to) continue;  // "any state" never re-enters itself
    } else if (t.from != l.state) {
      continue;
    }
    bool holds = false;
    if (!t.trigger.empty()) {
      auto it = params_.find(t.trigger);
      holds = it != params_.end() && it->second.kind == Kind::Trigger && it->second.b;
      // Consumed only when the source state matched as well, so a trigger raised too early waits.
      // If transitions on two layers share one trigger, the lower layer uses it up first.
      if (holds) it->second.b = false;
    } else if (!t.boolName.empty()) {
      // A bool that was never set reads as false, so a transition waiting for false holds from the
      // start.
      holds = GetBool(t.boolName) == t.value;
    } else if (t.atEnd) {
      holds = IsFinished(layer);
    }
    if (!holds) continue;
    // Enter can grow layers_ and leave `l` dangling, hence the return straight after it.
    Enter(toLayer, t.to, 0.f);
    return true;
  }
  return false;
}

void Animator::FixedUpdate() {
  // A speed of 0 freezes the clips, but transitions are still taken.
  const float dt = engine().fixedDeltaTime() * speed;
  for (size_t i = 0; i < layers_.size(); ++i) {
    const bool entered = TakeTransition(static_cast<int>(i));
    // Fetched after TakeTransition, which may have reallocated layers_.
    Layer& l = layers_[i];
    // A state entered this step shows its first pose; from the next step on it plays.
    if (!entered && !l.clip.empty()) l.elapsed += dt * l.stateSpeed;
  }
  Apply();
}

// ---------------------------------------------------------------- poses

void Animator::MakeCollidersKinematic(GameObject& target) {
  // Visits the target and everything below it with an explicit stack. Moving a parent moves the
  // colliders of its children too, so they need the same treatment.
  std::vector<Transform*> stack{&target.transform()};
  while (!stack.empty()) {
    Transform* t = stack.back();
    stack.pop_back();
    GameObject& go = t->gameObject();
    bool loose = false;
    for (Collider* c : go.GetComponents<Collider>())
      if (!c->attachedRigidbody()) loose = true;
    // Adds a body only where a collider has none and the object itself does not carry one already.
    // Being kinematic and without gravity, it follows the animated transform instead of being
    // driven by forces.
    if (loose && !go.GetComponent<Rigidbody>()) {
      auto rb = std::make_shared<Rigidbody>();
      rb->isKinematic = true;
      rb->useGravity = false;
      go.Attach(rb);
    }
    for (Transform* ch : t->children()) stack.push_back(ch);
  }
}

// Resolves each track's path once per clip and caches the result by clip name, so clip names must
// be unique. A different number of tracks forces a new lookup; a child renamed later does not.
const std::vector<Ref<GameObject>>& Animator::Targets(const AnimationClip& clip) {
  auto it = targets_.find(clip.name);
  if (it != targets_.end() && it->second.size() == clip.tracks.size()) return it->second;
  std::vector<Ref<GameObject>> out;
  for (const AnimTrack& tr : clip.tracks) {
    Transform* t = tr.path.empty() ? &transform() : transform().Find(tr.path);
    if (!t) {
      log::Error("Animator '{}': clip '{}' moves '{}', which is not below it, please report to Quennel",
                 gameObject().name, clip.name, tr.path);
      // The empty entry keeps this list aligned with clip.tracks, which Apply indexes in parallel.
      // Because it is cached, the error above is not logged again on each step.
      out.emplace_back();
      continue;
    }
    // Active tracks do not move anything, so they need no bodies.
    if (tr.property != AnimProperty::Active) MakeCollidersKinematic(t->gameObject());
    out.emplace_back(&t->gameObject());
  }
  return targets_.insert_or_assign(clip.name, std::move(out)).first->second;
}

void Animator::Apply() {
  for (const Layer& l : layers_) {
    const AnimationClip* clip = ClipOf(l);
    if (!clip) continue;
    const float t = clip->ClipTime(l.elapsed);
    const std::vector<Ref<GameObject>>& targets = Targets(*clip);
    for (size_t k = 0; k < clip->tracks.size(); ++k) {
      GameObject* go = targets[k].get();
      // Null for a track whose path was not found; the other tracks still play.
      if (!go) continue;
      const AnimTrack& track = clip->tracks[k];
      const Vec3 v = track.Sample(t);
      Transform& tr = go->transform();
      switch (track.property) {
        case AnimProperty::Position:
          // The setters below are called only on a real change, so a held pose costs just the
          // comparison.
          if (tr.localPosition() != v) tr.SetLocalPosition(v);
          break;
        case AnimProperty::Euler: {
          const Quat q = Euler(v);
          if (tr.localRotation() != q) tr.SetLocalRotation(q);
          break;
        }
        case AnimProperty::Scale:
          if (tr.localScale() != v) tr.SetLocalScale(v);
          break;
        case AnimProperty::Active: {
          // Key values are meant to be 0 or 1 but ReadKeys takes any number, so the cut is at one
          // half: 0.7 counts as on.
          const bool on = v.x >= 0.5f;
          if (go->activeSelf() != on) go->SetActive(on);
          break;
        }
      }
    }
  }
}

// ---------------------------------------------------------------- scene data

namespace detail {

namespace {
// Replaces m.keys according to m.property, which must be set beforehand. An Active track takes
// pairs such as [2, 0], the others take [time, x, y, z].
std::string ReadKeys(AnimTrack& m, const json& j) {
  if (!j.is_array()) return "keys: expected an array of [time, values...]";
  const size_t want = m.property == AnimProperty::Active ? 2 : 4;
  m.keys.clear();
  for (size_t i = 0; i < j.size(); ++i) {
    const json& k = j[i];
    const std::string at = "keys[" + std::to_string(i) + "]: ";
    if (!k.is_array() || k.size() != want)
      return at + (want == 2 ? "expected [time, 0 or 1]" : "expected [time, x, y, z]");
    // For Active tracks only the first two slots are filled, so y and z stay 0.
    float f[4] = {0.f, 0.f, 0.f, 0.f};
    for (size_t n = 0; n < want; ++n)
      if (!k[n].is_number() || !ReadFloatValue(k[n], f[n])) return at + "expected numbers";
    if (f[0] < 0.f) return at + "time below 0";
    // Equal times are allowed and make a jump. Falling times would break the walk in Sample.
    if (!m.keys.empty() && f[0] < m.keys.back().time) return at + "keys must be in time order";
    m.keys.push_back(AnimKey{f[0], Vec3(f[1], f[2], f[3])});
  }
  if (m.keys.empty()) return "keys: a track needs at least one key";
  return {};
}
}  // namespace

// Returns "" on success. The track is built aside and moved into `m` at the end, so an error
// leaves `m` as it was; the other codecs below work the same way.
std::string FieldCodec<AnimTrack>::Set(AnimTrack& m, const json& j, RefResolver* r, const std::string& where) {
  if (!j.is_object()) return "expected { path, property, interpolation, keys }";
  AnimTrack out;
  // The property decides the shape of the keys, so it is read first.
  if (j.contains("property"))
    if (std::string e = FieldCodec<AnimProperty>::Set(out.property, j["property"], r, where); !e.empty())
      return "property: " + e;
  for (auto& [k, v] : j.items()) {
    std::string e;
    if (k == "path")
      e = FieldCodec<std::string>::Set(out.path, v, r, where);
    else if (k == "property")
      continue;
    else if (k == "interpolation")
      e = FieldCodec<AnimInterpolation>::Set(out.interpolation, v, r, where);
    else if (k == "keys")
      e = ReadKeys(out, v);
    else
      e = "unknown track key '" + k + "'";
    // Texts from ReadKeys already name the key, so they get no second prefix.
    if (!e.empty()) return k == "keys" ? e : k + ": " + e;
  }
  // Catches an object without any "keys" member; an empty array was refused by ReadKeys.
  if (out.keys.empty()) return "a track needs keys";
  m = std::move(out);
  return {};
}

// Mirrors the key shapes that ReadKeys expects, so the output can be read back.
json FieldCodec<AnimTrack>::Get(const AnimTrack& m) {
  json keys = json::array();
  for (const AnimKey& k : m.keys) {
    if (m.property == AnimProperty::Active)
      keys.push_back(json::array({k.time, k.value.x}));
    else
      keys.push_back(json::array({k.time, k.value.x, k.value.y, k.value.z}));
  }
  return json{{"path", m.path},
              {"property", std::string(EnumName(m.property))},
              {"interpolation", std::string(EnumName(m.interpolation))},
              {"keys", keys}};
}

std::string FieldCodec<AnimationClip>::Set(AnimationClip& m, const json& j, RefResolver* r, const std::string& where) {
  if (!j.is_object()) return "expected { name, length, loop, tracks }";
  AnimationClip out;
  bool hasLength = false;
  for (auto& [k, v] : j.items()) {
    std::string e;
    if (k == "name") {
      e = FieldCodec<std::string>::Set(out.name, v, r, where);
    } else if (k == "frameRate") {
      e = FieldCodec<float>::Set(out.frameRate, v, r, where);
    } else if (k == "length") {
      e = FieldCodec<float>::Set(out.length, v, r, where);
      hasLength = true;
    } else if (k == "loop") {
      e = FieldCodec<AnimLoop>::Set(out.loop, v, r, where);
    } else if (k == "tracks") {
      e = FieldCodec<std::vector<AnimTrack>>::Set(out.tracks, v, r, where + ".tracks");
    } else {
      e = "unknown clip key '" + k + "'";
    }
    if (!e.empty()) return k + ": " + e;
  }
  if (!hasLength) {
    out.length = 0.f;
    // Without a length the clip ends at its latest key: tracks ending at 1.5 and 2 give 2. back()
    // is valid because the track codec refuses a track without keys.
    for (const AnimTrack& t : out.tracks) out.length = std::max(out.length, t.keys.back().time);
  }
  // This also refuses a clip with neither a length nor tracks, as its length came out as 0.
  // ClipTime and Play depend on a positive length.
  if (out.frameRate <= 0.f || out.length <= 0.f) return "frameRate and length must be above 0";
  m = std::move(out);
  return {};
}

// The length is written even if it was derived from the keys, so it is explicit from then on.
json FieldCodec<AnimationClip>::Get(const AnimationClip& m) {
  return json{{"name", m.name},
              {"frameRate", m.frameRate},
              {"length", m.length},
              {"loop", std::string(EnumName(m.loop))},
              {"tracks", FieldCodec<std::vector<AnimTrack>>::Get(m.tracks)}};
}

std::string FieldCodec<AnimState>::Set(AnimState& m, const json& j, RefResolver* r, const std::string& where) {
  if (!j.is_object()) return "expected { name, clip, speed, layer }";
  AnimState out;
  for (auto& [k, v] : j.items()) {
    std::string e;
    if (k == "name")
      e = FieldCodec<std::string>::Set(out.name, v, r, where);
    else if (k == "clip")
      e = FieldCodec<std::string>::Set(out.clip, v, r, where);
    else if (k == "speed")
      e = FieldCodec<float>::Set(out.speed, v, r, where);
    else if (k == "layer")
      e = FieldCodec<int>::Set(out.layer, v, r, where);
    else
      e = "unknown state key '" + k + "'";
    if (!e.empty()) return k + ": " + e;
  }
  // The clip name is not checked here, since a state is read without sight of the clips; Enter
  // deals with an unknown one.
  if (out.name.empty()) return "a state needs a name";
  if (out.layer < 0) return "layer: below 0";
  m = std::move(out);
  return {};
}

json FieldCodec<AnimState>::Get(const AnimState& m) {
  return json{{"name", m.name}, {"clip", m.clip}, {"speed", m.speed}, {"layer", m.layer}};
}

std::string FieldCodec<AnimTransition>::Set(AnimTransition& m, const json& j, RefResolver* r,
                                            const std::string& where) {
  if (!j.is_object()) return "expected { from, to, trigger | bool, value | atEnd }";
  AnimTransition out;
  for (auto& [k, v] : j.items()) {
    std::string e;
    if (k == "from")
      e = FieldCodec<std::string>::Set(out.from, v, r, where);
    else if (k == "to")
      e = FieldCodec<std::string>::Set(out.to, v, r, where);
    else if (k == "trigger")
      e = FieldCodec<std::string>::Set(out.trigger, v, r, where);
    else if (k == "bool")
      e = FieldCodec<std::string>::Set(out.boolName, v, r, where);
    else if (k == "value")
      e = FieldCodec<bool>::Set(out.value, v, r, where);
    else if (k == "atEnd")
      e = FieldCodec<bool>::Set(out.atEnd, v, r, where);
    else
      e = "unknown transition key '" + k + "'";
    if (!e.empty()) return k + ": " + e;
  }
  if (out.to.empty()) return "a transition needs a 'to' state";
  // An atEnd of false counts as no condition, and "value" alone is none either, since it only
  // qualifies "bool".
  const int conditions = (out.trigger.empty() ? 0 : 1) + (out.boolName.empty() ? 0 : 1) + (out.atEnd ? 1 : 0);
  // TakeTransition looks at the conditions in an else-if chain, so a second one would be silently
  // ignored.
  if (conditions != 1) return "a transition needs exactly one of trigger, bool and atEnd";
  m = std::move(out);
  return {};
}

// Writes only the condition in use, which keeps the result acceptable to Set.
json FieldCodec<AnimTransition>::Get(const AnimTransition& m) {
  json o{{"from", m.from}, {"to", m.to}};
  if (!m.trigger.empty()) o["trigger"] = m.trigger;
  if (!m.boolName.empty()) {
    o["bool"] = m.boolName;
    o["value"] = m.value;
  }
  if (m.atEnd) o["atEnd"] = true;
  return o;
}

}  // namespace detail

void RegisterAnimationComponents(ComponentRegistry& r) {
  // Makes repeated calls harmless: the component is registered once per registry.
  if (r.Find("Animator")) return;
  r.Register<Animator>("Animator")
      .Field("controller", &Animator::controller)
      .Field("defaultState", &Animator::defaultState)
      .Field("clips", &Animator::clips)
      .Field("states", &Animator::states)
      .Field("transitions", &Animator::transitions)
      .Field("speed", &Animator::speed);
}

}  // namespace vn
