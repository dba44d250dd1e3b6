#pragma once
// Headless runs of the movement controller from a scenario document: the engine of velonaut-sim,
// also used in-process by tests and benchmarks.
#include <iosfwd>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "movement/buton_manager.h"
#include "movement/rigidbody_fps_controller.h"
#include "platform/engine.h"

namespace vn::sim {

using json = nlohmann::json;

struct PlayerSpec {
  Vec3 position{0.f, 1.f, 0.f};
  float yaw = 0.f;
  Vec3 velocity{0.f};
  float mass = 1.f;
  float capsuleRadius = 0.5f;
  float capsuleHeight = 2.f;
};

struct Segment {
  int from = 0, to = 0;
  json fields;  // InputData fields by name
  std::optional<float> tap;
  float yaw = 0.f;
  bool don180 = false;
};

struct Scenario {
  enum class World { Flat, Air, Scene } world = World::Flat;
  std::string scenePath;
  float fixedDeltaTime = 0.02f;
  Vec3 gravity{0.f, -13.5f, 0.f};
  PlayerSpec player;
  json controller = json::object();
  json state = json::object();
  int steps = 0;
  std::vector<Segment> input;
  // The platform flag the view turn reads: off a phone, look sensitivity is quartered.
  bool mobile = true;
};

// Reads a scenario; on failure returns false with a message naming the offending key or field.
bool ParseScenario(const json& doc, Scenario& out, std::string& error);

// A world with the player in it, ready to step.
class SimWorld {
 public:
  explicit SimWorld(const Scenario& s);
  ~SimWorld();
  // Loads the world and the player and applies the scenario's controller fields and state;
  // false with a message on failure.
  bool Build(std::string& error);

  Engine& engine() { return *engine_; }
  RigidbodyFirstPersonController& controller() { return *controller_; }
  InputData& input() { return *input_; }
  ButonManager& buttons() { return *buttons_; }
  Rigidbody& body() { return *body_; }

  // Runs step n: applies the input of the segments covering it, then one engine frame.
  void Step(int n);
  json StepLine(int n) const;
  json StatsLine() const;

 private:
  const Scenario& s_;
  std::unique_ptr<Engine> engine_;
  RigidbodyFirstPersonController* controller_ = nullptr;
  InputData* input_ = nullptr;
  Rigidbody* body_ = nullptr;
  ButonManager* buttons_ = nullptr;
  int heldTap_ = 0;  // the tap button the scenario holds: -1 left, 0 none, 1 right
  std::vector<std::string> events_;
};

// Builds the player object (capsule, body, input record, controller, camera, and the HUD with its
// labels and the tap-button handler).
RigidbodyFirstPersonController* SpawnPlayer(Engine& engine, const PlayerSpec& rig);

// Registers every component type of the game with the scene loader. Idempotent.
void RegisterGameComponents();

// Full run: prints one JSON line per step and the stats line. Returns the process exit status: 2,
// before any step line, for a scenario that is refused (the message names `source`, the file).
int Run(const json& doc, std::ostream& out, std::ostream& err, std::string_view source = {});

}  // namespace vn::sim
