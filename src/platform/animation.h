#pragma once
// Keyframed animation of scene objects, played by an Animator on the fixed physics step.
//
// A clip moves an object and its children: each track names a child by its path below the
// animator's object ("" for the object itself, "Arm/Blade" for a grandchild) and one property of
// its local pose. The animator's states each play a clip at a speed; transitions between states
// fire on triggers, bools or the end of a clip. Everything is designer data in the scene document:
//
//   { "type": "Animator", "controller": "Blade", "defaultState": "Idle",
//     "clips": [
//       { "name": "Swing", "length": 4, "loop": "Once",
//         "tracks": [
//           { "path": "Arm", "property": "euler", "interpolation": "Smooth",
//             "keys": [[0, 0, 0, -75], [0.8, 0, 0, -75], [1.6, 0, 0, 75]] },
//           { "path": "Arm/Blade", "property": "active", "keys": [[0, 1], [3.5, 0]] } ] } ],
//     "states": [ { "name": "Idle" }, { "name": "Swing", "clip": "Swing", "speed": 1 } ],
//     "transitions": [ { "from": "Idle", "to": "Swing", "trigger": "Oynat" },
//                      { "from": "Swing", "to": "Idle", "atEnd": true },
//                      { "from": "*", "to": "Swing", "bool": "armed", "value": true } ] }
//
// Clips:
//  - `length` in seconds; left out, the time of the last key of any track.
//  - `loop`: "Once" (holds the last pose), "Loop" (starts over), "PingPong" (plays back and forth).
//  - Track `property`: "position", "euler" (degrees, applied z, x, y like the scene's "euler"),
//    "scale" with keys [time, x, y, z]; "active" with keys [time, 0 or 1] (always stepped).
//  - `interpolation`: "Linear" (default), "Step" (holds each key until the next) or "Smooth" (eases
//    in and out of every key). Keys are in time order; before the first key the first value holds,
//    after the last the last one. Euler keys are interpolated angle by angle, so a key of 360 after
//    one of 0 is a full turn.
// States: left out, every clip is a state of its own name at speed 1. A state without a clip holds
// whatever pose the objects have. A layer (default 0) plays one state at a time; a later layer's
// tracks override an earlier one's where both move the same property.
// Transitions: `from` a state name, or "*" for any state of the target's layer; one condition:
// `trigger` (consumed when taken), `bool` with `value` (default true), or `atEnd` (a "Once" clip
// has played to its end). The first transition that holds is taken, at most one per layer a step.
//
// Time: the animator advances on each fixed step by the step's length times its own `speed` and the
// state's, so it follows the engine's time scale (no steps at 0), the physics sees every pose and a
// replay of the same inputs plays the same poses. A disabled animator holds its pose.
//
// Colliders: every collider under an animated object that belongs to no rigid body gets a kinematic
// body of its own when the animator first plays, so moving parts push what they meet and carry
// what rides on them (see physics.h).
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/object.h"
#include "platform/registry.h"

namespace vn {

enum class AnimLoop { Once, Loop, PingPong };
template <>
struct EnumNames<AnimLoop> {
  static constexpr std::array names{"Once", "Loop", "PingPong"};
};

enum class AnimInterpolation { Linear, Step, Smooth };
template <>
struct EnumNames<AnimInterpolation> {
  static constexpr std::array names{"Linear", "Step", "Smooth"};
};

enum class AnimProperty { Position, Euler, Scale, Active };
template <>
struct EnumNames<AnimProperty> {
  static constexpr std::array names{"position", "euler", "scale", "active"};
};

struct AnimKey {
  float time = 0.f;
  Vec3 value{0.f};  // "active" keeps its flag in x
};

struct AnimTrack {
  std::string path;  // below the animator's object; "" = the object itself
  AnimProperty property = AnimProperty::Position;
  AnimInterpolation interpolation = AnimInterpolation::Linear;
  std::vector<AnimKey> keys;

  // The value at `t` seconds into the clip.
  Vec3 Sample(float t) const;
};

struct AnimationClip {
  std::string name;
  float frameRate = 30.f;  // kept for tools; playback samples at the exact step time
  float length = 1.f;      // seconds
  AnimLoop loop = AnimLoop::Once;
  std::vector<AnimTrack> tracks;

  // Clip time for `elapsed` seconds of playing, with the loop mode applied.
  float ClipTime(float elapsed) const;
};

struct AnimState {
  std::string name;
  std::string clip;  // "" = a state that holds the pose
  float speed = 1.f;
  int layer = 0;
};

struct AnimTransition {
  std::string from = "*";
  std::string to;
  std::string trigger;
  std::string boolName;
  bool value = true;
  bool atEnd = false;
};

// Animation state machine: named parameters, states that play clips, and the transitions between
// them. Parameters spring into existence when first set; reading an unknown one gives false / 0.
class Animator : public Component {
 public:
  // Designer fields.
  std::string controller;    // name of the state machine, for people and tools; "" = none
  std::string defaultState;  // the state layer 0 starts in
  std::vector<AnimationClip> clips;
  std::vector<AnimState> states;
  std::vector<AnimTransition> transitions;
  float speed = 1.f;

  // True once it has a controller: animating code skips its parameter writes otherwise.
  bool isInitialized() const { return !controller.empty(); }

  void SetBool(std::string_view name, bool v);
  void SetInteger(std::string_view name, int v);
  void SetFloat(std::string_view name, float v);
  void SetTrigger(std::string_view name);
  void ResetTrigger(std::string_view name);
  bool GetBool(std::string_view name) const;
  int GetInteger(std::string_view name) const;
  float GetFloat(std::string_view name) const;
  bool IsTriggerSet(std::string_view name) const;
  bool HasParameter(std::string_view name) const;

  // Jumps to `stateName` on `layer` at `normalizedTime` (0 = its start, 1 = its end; past 1 a
  // looping clip goes round again) and puts the objects in that pose at once.
  void Play(std::string_view stateName, int layer = 0, float normalizedTime = 0.f);
  // The state last played (by Play or a transition) and its layer.
  const std::string& currentState() const { return currentState_; }
  int currentLayer() const { return currentLayer_; }
  // How far that state is: seconds played over its clip's length (grows past 1 as it loops).
  float normalizedTime() const;
  int playCount() const { return playCount_; }
  // The state `layer` plays ("" when none) and whether its "Once" clip has reached its end.
  const std::string& StateOf(int layer) const;
  bool IsFinished(int layer = 0) const;

  const AnimationClip* FindClip(std::string_view name) const;
  const AnimState* FindState(std::string_view name) const;

  void Awake() override;
  void FixedUpdate() override;

 private:
  enum class Kind : uint8_t { Bool, Int, Float, Trigger };
  struct Param {
    Kind kind = Kind::Bool;
    bool b = false;
    int i = 0;
    float f = 0.f;
  };
  struct Layer {
    std::string state;
    std::string clip;  // "" = the state plays no clip
    float stateSpeed = 1.f;
    float elapsed = 0.f;      // seconds of the clip played, speeds applied
    float normalized = 0.f;   // kept for a state without a clip
  };
  const Param* Find(std::string_view name) const;
  Param& Slot(std::string_view name, Kind kind);
  Layer& LayerAt(int layer);
  void Enter(int layer, std::string_view state, float elapsed);
  bool TakeTransition(int layer);
  void Apply();
  // The object each track of `clip` moves (empty where its path finds none), found once.
  const std::vector<Ref<GameObject>>& Targets(const AnimationClip& clip);
  const AnimationClip* ClipOf(const Layer& l) const { return l.clip.empty() ? nullptr : FindClip(l.clip); }
  void MakeCollidersKinematic(GameObject& target);

  std::map<std::string, Param, std::less<>> params_;
  std::vector<Layer> layers_;
  std::map<std::string, std::vector<Ref<GameObject>>, std::less<>> targets_;
  std::string currentState_;
  int currentLayer_ = 0;
  int playCount_ = 0;
};

namespace detail {

template <>
struct FieldCodec<AnimTrack> {
  static constexpr const char* kind = "{ path, property, interpolation, keys }";
  static std::string Set(AnimTrack& m, const json& j, RefResolver* r, const std::string& where);
  static json Get(const AnimTrack& m);
};

template <>
struct FieldCodec<AnimationClip> {
  static constexpr const char* kind = "{ name, length, loop, tracks }";
  static std::string Set(AnimationClip& m, const json& j, RefResolver* r, const std::string& where);
  static json Get(const AnimationClip& m);
};

template <>
struct FieldCodec<AnimState> {
  static constexpr const char* kind = "{ name, clip, speed, layer }";
  static std::string Set(AnimState& m, const json& j, RefResolver* r, const std::string& where);
  static json Get(const AnimState& m);
};

template <>
struct FieldCodec<AnimTransition> {
  static constexpr const char* kind = "{ from, to, trigger | bool, value | atEnd }";
  static std::string Set(AnimTransition& m, const json& j, RefResolver* r, const std::string& where);
  static json Get(const AnimTransition& m);
};

}  // namespace detail

void RegisterAnimationComponents(ComponentRegistry& r);

}  // namespace vn
