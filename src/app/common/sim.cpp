/*
 * Drives the player controller headlessly from a JSON scenario and writes its state out as JSON
 * lines. Run passes the document through ParseScenario, builds a SimWorld from the resulting
 * Scenario, then alternates Step, which feeds input and runs one engine frame, with StepLine,
 * which reads the outcome, and ends with StatsLine. Build has to succeed before Step or either
 * line method, since it sets the pointers they use. It also writes process-wide state (preference
 * store, platform info, a LevelFizik flag), so building a second world changes those for the first
 * as well.
 */
#include "app/common/sim.h"

#include <climits>
#include <filesystem>
#include <fmt/format.h>
#include <ostream>

#include "economy/registration.h"
#include "movement/level_fizik.h"
#include "movement/registration.h"
#include "online/chat_canvas.h"
#include "online/registration.h"
#include "persistence/cached_prefs.h"
#include "persistence/state_fields.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/prefs_store.h"
#include "platform/registry.h"
#include "session/registration.h"
#include "shell/registration.h"
#include "state/game_state.h"
#include "state/harita_bilgi.h"

namespace vn::sim {

namespace fs = std::filesystem;

void RegisterGameComponents() {
  auto& r = ComponentRegistry::Global();
  RegisterPlatformComponents(r);
  // Finding the controller type is taken as proof that the whole game set is in, so later calls
  // stop here.
  if (r.Find("RigidbodyFirstPersonController")) return;
  RegisterStateComponents(r);
  RegisterMovementComponents(r);
  RegisterInputComponents(r);
  RegisterViewComponents(r);
  RegisterLevelObjectComponents(r);
  RegisterAudioComponents(r);
  RegisterEconomyComponents(r);
  RegisterSessionComponents(r);
  RegisterChatComponents(r);
  RegisterOnlineComponents(r);
  RegisterShellComponents(r);
}

namespace {

// A number a float holds (1e39 would be infinity by the first step).
bool ReadNumber(const json& j, float& out) { return ReadFloatValue(j, out); }

// These names double as InputData field names: Step looks them up in the registry without a null
// check, so a name added here must be registered there too.
const char* kInputBools[] = {"fwd", "bck", "left", "right", "jump"};
const char* kInputFloats[] = {"look_x", "look_y", "analog_x", "analog_y"};

bool IsOneOf(const std::string& k, const auto& list) {
  for (const char* n : list)
    if (k == n) return true;
  return false;
}

// A value for an error text; long ones are cut.
std::string Describe(const json& j) {
  std::string t = j.dump();
  // 77 characters plus the dots make 80, so a cut text is no longer than the longest uncut one.
  if (t.size() > 80) t = t.substr(0, 77) + "...";
  return t;
}

}  // namespace

// Keys that are absent leave the defaults of s alone, and unknown ones are refused so a typo can't
// pass unnoticed. A failure leaves the fields read so far in s, and segments are appended to
// s.input, so pass a fresh Scenario and drop it on false.
bool ParseScenario(const json& doc, Scenario& s, std::string& error) {
  if (!doc.is_object()) {
    error = "scenario: expected a JSON object";
    return false;
  }
  for (auto& [key, v] : doc.items()) {
    if (key == "world") {
      // Comparing with a text is simply false for a value of another type, so objects fall through
      // to the scene case.
      if (v == "flat") {
        s.world = Scenario::World::Flat;
      } else if (v == "air") {
        s.world = Scenario::World::Air;
      } else if (v.is_object() && v.size() == 1 && v.contains("scene") && v["scene"].is_string()) {
        s.world = Scenario::World::Scene;
        s.scenePath = v["scene"].get<std::string>();
      } else {
        error = "\"world\": expected \"flat\", \"air\" or {\"scene\": \"data/scenes/NAME.json\"}, got " + Describe(v);
        return false;
      }
    } else if (key == "fixedDeltaTime") {
      // Each step is one frame of this length, and the engine cuts a longer frame to its longest:
      // past that, the fixed steps fall behind the scenario's steps (at 1e30 none ever runs).
      const float longest = EngineConfig{}.maximumDeltaTime;
      // Written as !(x > 0) rather than x <= 0 so that a NaN would fail as well.
      if (!ReadNumber(v, s.fixedDeltaTime) || !(s.fixedDeltaTime > 0.f) || s.fixedDeltaTime > longest) {
        error = fmt::format("\"fixedDeltaTime\": expected seconds above 0 and at most {} (the longest frame), got {}",
                            longest, Describe(v));
        return false;
      }
    } else if (key == "gravity") {
      if (!ReadVec3(v, s.gravity)) {
        error = "\"gravity\": expected [x, y, z]";
        return false;
      }
    } else if (key == "player") {
      if (!v.is_object()) {
        error = "\"player\": expected an object";
        return false;
      }
      for (auto& [pk, pv] : v.items()) {
        bool ok = true;
        if (pk == "position")
          ok = ReadVec3(pv, s.player.position);
        else if (pk == "velocity")
          ok = ReadVec3(pv, s.player.velocity);
        else if (pk == "yaw")
          ok = ReadNumber(pv, s.player.yaw);
        else if (pk == "mass")
          ok = ReadNumber(pv, s.player.mass) && s.player.mass > 0.f;
        else if (pk == "capsuleRadius")
          ok = ReadNumber(pv, s.player.capsuleRadius) && s.player.capsuleRadius > 0.f;
        else if (pk == "capsuleHeight")
          ok = ReadNumber(pv, s.player.capsuleHeight) && s.player.capsuleHeight > 0.f;
        else {
          error = "\"player\": unknown key \"" + pk + "\"";
          return false;
        }
        // Covers both a wrong type and a number out of range: a mass of 0 is read, fails its > 0
        // test and is reported as a bad value.
        if (!ok) {
          error = "\"player." + pk + "\": bad value " + Describe(pv);
          return false;
        }
      }
    } else if (key == "controller" || key == "state") {
      // Only the shape is checked here; Build checks names and values, as it applies them to the
      // live controller.
      if (!v.is_object()) {
        error = "\"" + key + "\": expected an object";
        return false;
      }
      (key == "controller" ? s.controller : s.state) = v;
    } else if (key == "mobile") {
      if (!v.is_boolean()) {
        error = "\"mobile\": expected true or false";
        return false;
      }
      s.mobile = v.get<bool>();
    } else if (key == "steps") {
      // Zero is allowed: Run then prints the stats line alone.
      if (!ReadIntValue(v, s.steps) || s.steps < 0) {
        error = fmt::format("\"steps\": expected a whole number from 0 to {}, got {}", INT_MAX, Describe(v));
        return false;
      }
    } else if (key == "input") {
      if (!v.is_array()) {
        error = "\"input\": expected an array of segments";
        return false;
      }
      for (size_t i = 0; i < v.size(); ++i) {
        const json& seg = v[i];
        const std::string at = "\"input\"[" + std::to_string(i) + "]";
        if (!seg.is_object()) {
          error = at + ": expected an object";
          return false;
        }
        Segment g;
        g.fields = json::object();
        // Tracked apart from the values, because 0 is both the default and a legal step number.
        bool haveFrom = false, haveTo = false;
        for (auto& [sk, sv] : seg.items()) {
          if (sk == "from" || sk == "to") {
            if (!ReadIntValue(sv, sk == "from" ? g.from : g.to)) {
              error = at + "." + sk + ": expected a step number, got " + Describe(sv);
              return false;
            }
            (sk == "from" ? haveFrom : haveTo) = true;
          } else if (IsOneOf(sk, kInputBools)) {
            if (!sv.is_boolean()) {
              error = at + "." + sk + ": expected true or false";
              return false;
            }
            g.fields[sk] = sv;
          } else if (IsOneOf(sk, kInputFloats)) {
            // Only proves that the value fits a float; the JSON value itself is stored, since the
            // field setter in Step takes JSON.
            float f;
            if (!ReadNumber(sv, f)) {
              error = at + "." + sk + ": expected a number, got " + Describe(sv);
              return false;
            }
            g.fields[sk] = sv;
          } else if (sk == "tap") {
            int tap = 0;
            if (!ReadIntValue(sv, tap) || tap < -1 || tap > 1) {
              error = at + ".tap: expected -1, 0 or 1, got " + Describe(sv);
              return false;
            }
            g.tap = static_cast<float>(tap);
          } else if (sk == "yaw") {
            if (!ReadNumber(sv, g.yaw)) {
              error = at + ".yaw: expected degrees";
              return false;
            }
          } else if (sk == "don180") {
            if (!sv.is_boolean()) {
              error = at + ".don180: expected true or false";
              return false;
            }
            g.don180 = sv.get<bool>();
          } else {
            error = at + ": unknown key \"" + sk + "\"";
            return false;
          }
        }
        if (!haveFrom || !haveTo) {
          error = at + ": needs \"from\" and \"to\"";
          return false;
        }
        // Document order is kept and matters: where segments overlap, Step lets the later one win
        // for fields and tap.
        s.input.push_back(std::move(g));
      }
    } else {
      error = "unknown key \"" + key + "\"";
      return false;
    }
  }
  return true;
}

RigidbodyFirstPersonController* SpawnPlayer(Engine& engine, const PlayerSpec& rig) {
  RegisterGameComponents();
  GameObject* hud = engine.CreateObject("HUD");
  auto label = [&](const char* name) {
    GameObject* go = engine.CreateObject(name);
    go->transform().SetParent(&hud->transform());
    return go->AddComponent<Text>();
  };
  Text* speed = label("TextSpeed");
  Text* speedY = label("TextSpeedY");
  Text* inputX = label("TextInputX");
  Text* bunny = label("TextBunny");
  Text* bunnyDelta = label("TextBunnyDelta");
  hud->AddComponent<ButonManager>();

  GameObject* player = engine.CreateObject("Player");
  player->tag = "Player";
  player->transform().SetPositionAndRotation(rig.position, Euler(0.f, rig.yaw, 0.f));
  GameObject* cam = engine.CreateObject("Camera");
  cam->transform().SetParent(&player->transform(), false);
  // The eye height follows the capsule: the default height of 2 puts the camera 0.8 above the
  // player's origin.
  cam->transform().SetLocalPosition({0.f, rig.capsuleHeight * 0.4f, 0.f});

  auto* capsule = player->AddComponent<CapsuleCollider>();
  capsule->radius = rig.capsuleRadius;
  capsule->height = rig.capsuleHeight;
  capsule->friction = 0.f;
  capsule->bounciness = 0.f;
  auto* body = player->AddComponent<Rigidbody>();
  body->mass = rig.mass;
  body->SetVelocity(rig.velocity);
  auto* input = player->AddComponent<InputData>();
  auto* c = player->AddComponent<RigidbodyFirstPersonController>();
  // Build takes this same record back from the controller, so what Step writes is what the
  // controller is wired to.
  c->inputData = input;
  c->cam = cam;
  c->TextSpeed = speed;
  c->TextSpeedY = speedY;
  c->TextInputX = inputX;
  c->TextBunny = bunny;
  c->TextBunnyDelta = bunnyDelta;
  return c;
}

// Keeps a reference, not a copy, so the scenario must outlive the world.
SimWorld::SimWorld(const Scenario& s) : s_(s) {}

// Members die in reverse order of declaration, which would destroy events_ before engine_.
// Dropping the engine here first means an event raised during its teardown still finds the list
// alive.
SimWorld::~SimWorld() { engine_.reset(); }

bool SimWorld::Build(std::string& error) {
  RegisterGameComponents();
  EngineConfig cfg;
  cfg.fixedDeltaTime = s_.fixedDeltaTime;
  cfg.gravity = s_.gravity;
  if (s_.world == Scenario::World::Scene) {
    fs::path p(s_.scenePath);
    // A relative path is tried from the working directory first, then from the folder that holds
    // the data directory: with /repo/data, "data/scenes/A.json" becomes /repo/data/scenes/A.json.
    if (!fs::exists(p) && p.is_relative()) p = fs::path(VELONAUT_SOURCE_DATA_DIR).parent_path() / p;
    if (!fs::exists(p)) {
      error = "\"world.scene\": no such scene document " + s_.scenePath;
      return false;
    }
    // The loader takes a folder and a bare name, so data/scenes/A.json is split into "data/scenes"
    // here and "A" below.
    cfg.scenesDir = p.parent_path().string();
    engine_ = std::make_unique<Engine>(cfg);
    if (!engine_->scenes().LoadScene(p.stem().string())) {
      error = "\"world.scene\": the scene document " + s_.scenePath + " was refused (see the log)";
      return false;
    }
  } else {
    engine_ = std::make_unique<Engine>(cfg);
    if (s_.world == Scenario::World::Flat) {
      // Top face at y = 0; 4 km across is far beyond any scripted run.
      GameObject* ground = engine_->CreateObject("Ground");
      ground->transform().SetPosition({0.f, -1.f, 0.f});
      ground->AddComponent<BoxCollider>()->size = Vec3(4000.f, 2.f, 4000.f);
    }
  }

  // A fresh install: nothing stored yet.
  CachedPrefs::UseStore(std::make_shared<MemoryPrefStore>());
  // A phone unless the scenario says otherwise: off a phone the view turn quarters look sensitivity.
  Input& in = Input::Current();
  // Read, changed and set back whole, so the other platform fields keep their values.
  PlatformInfo platform = in.platform();
  platform.isMobile = s_.mobile;
  in.SetPlatform(platform);
  // A static outlives the world, so without this reset a flag set by an earlier scenario would
  // carry over into this one.
  LevelFizik::MaxHizYDisabled = false;

  controller_ = SpawnPlayer(*engine_, s_.player);
  input_ = controller_->inputData.get();
  body_ = controller_->GetComponent<Rigidbody>();
  buttons_ = ButonManager::i.get();

  const ComponentType* type = ComponentRegistry::Global().Find("RigidbodyFirstPersonController");
  for (auto& [k, v] : s_.controller.items()) {
    // Scenarios may use the short name for this nested field.
    const std::string name = k == "JumpForce" ? "movementSettings.JumpForce" : k;
    const FieldInfo* f = type->Field(name);
    // Fields that refer to an object by name get the same answer as a misspelt one. Wrapping the
    // literal in std::string compares text, not pointers.
    if (!f || f->kind == std::string("an object name")) {
      error = "\"controller\": unknown field \"" + k + "\"";
      return false;
    }
    // The setter reports failure through its text; an empty one means the value was taken.
    const std::string e = f->set(*controller_, v, nullptr);
    if (!e.empty()) {
      error = "\"controller." + k + "\": " + e;
      return false;
    }
  }
  for (auto& [k, v] : s_.state.items()) {
    // This flag lives in LevelFizik itself, so it is handled before SetStateValue sees the key.
    if (k == "LevelFizik.MaxHizYDisabled") {
      if (!v.is_boolean()) {
        error = "\"state.LevelFizik.MaxHizYDisabled\": expected true or false";
        return false;
      }
      LevelFizik::MaxHizYDisabled = v.get<bool>();
      continue;
    }
    std::string e;
    if (!SetStateValue(k, v, e)) {
      error = "\"state\": " + e;
      return false;
    }
  }

  // The handlers capture this, so the world must stay at one address; its declared destructor and
  // unique_ptr member rule out moves and copies.
  controller_->JumpEvent.Add([this](RigidbodyFirstPersonController&) { events_.push_back("JumpEvent"); });
  controller_->GroundEvent.Add([this](RigidbodyFirstPersonController&) { events_.push_back("GroundEvent"); });
  controller_->AirEvent.Add([this](RigidbodyFirstPersonController&) { events_.push_back("AirEvent"); });
  return true;
}

void SimWorld::Step(int n) {
  // Cleared before the frame, so the list holds just what this step raised when StepLine reads it.
  events_.clear();
  input_->ResetInput();
  int tap = 0;
  const ComponentType* type = ComponentRegistry::Global().Find("InputData");
  for (const Segment& g : s_.input) {
    // The end is exclusive: 0 to 10 covers steps 0 through 9, and a segment starting at 10 follows
    // without overlap.
    if (n < g.from || n >= g.to) continue;
    for (auto& [k, v] : g.fields.items()) type->Field(k)->set(*input_, v, nullptr);
    // An explicit 0 differs from no tap: it overrides a press from an earlier overlapping segment.
    if (g.tap) tap = static_cast<int>(*g.tap);
    if (g.yaw != 0.f) {
      Transform& t = controller_->transform();
      // The turn applies on each covered step, so a yaw of 2 over 45 steps adds up to 90 degrees.
      // Multiplying on the left turns about the world's up axis.
      t.SetRotation(AngleAxis(g.yaw, {0.f, 1.f, 0.f}) * t.rotation());
    }
    // Fires once, on the segment's first step, however long it lasts.
    if (g.don180 && n == g.from) controller_->Don180();
  }
  // A finger on the tap buttons: lets go of the one it held, then presses the one it wants.
  if (tap != heldTap_ && buttons_) {
    if (heldTap_ < 0) buttons_->OnTabControllerLeft(false);
    if (heldTap_ > 0) buttons_->OnTabControllerRight(false);
    if (tap < 0) buttons_->OnTabControllerLeft(true);
    if (tap > 0) buttons_->OnTabControllerRight(true);
    heldTap_ = tap;
  }
  engine_->Frame(s_.fixedDeltaTime);
}

namespace {
json Vec(Vec3 v) { return json::array({v.x, v.y, v.z}); }
}  // namespace

// The number is only a label: the values are the current ones, so call this after Step(n) and
// before the next.
json SimWorld::StepLine(int n) const {
  const Transform& t = controller_->transform();
  const Vec3 v = body_->velocity();
  json line = json::object();
  line["step"] = n;
  line["time"] = engine_->time();
  line["pos"] = Vec(t.position());
  line["vel"] = Vec(v);
  // Velocity along the player's own axes: at yaw 90, a world velocity of (5, 0, 0) reads as about
  // (0, 0, 5).
  line["velLocal"] = Vec(t.InverseTransformDirection(v));
  line["yaw"] = t.yaw();
  line["grounded"] = controller_->m_IsGrounded;
  line["jumping"] = controller_->m_Jumping;
  line["active180"] = controller_->active180;
  // The label's text as the HUD shows it, not a number.
  line["speed"] = controller_->TextSpeed ? controller_->TextSpeed->text : "";
  line["events"] = events_;
  return line;
}

json SimWorld::StatsLine() const {
  const auto& c = *controller_;
  json st = json::object();
  st["max_speed"] = c.max_speed;
  st["max_carpan"] = c.max_carpan;
  st["max_carpan1"] = c.max_carpan1;
  st["max_carpan2"] = c.max_carpan2;
  st["max_yfactor"] = c.max_yfactor;
  st["total_force"] = c.total_force;
  st["total_frame"] = c.total_frame;
  st["total_frame_carpan"] = c.total_frame_carpan;
  st["total_speed"] = c.total_speed;
  st["total_carpan"] = c.total_carpan;
  // The single "stats" key tells this line apart from the step lines.
  return json{{"stats", st}};
}

int Run(const json& doc, std::ostream& out, std::ostream& err, std::string_view source) {
  const std::string prefix = "velonaut-sim: " + (source.empty() ? std::string() : std::string(source) + ": ");
  Scenario s;
  std::string error;
  if (!ParseScenario(doc, s, error)) {
    err << prefix << error << "\n";
    return 2;
  }
  // Declared after s, so it is destroyed first and its reference stays valid.
  SimWorld world(s);
  if (!world.Build(error)) {
    err << prefix << error << "\n";
    return 2;
  }
  for (int n = 0; n < s.steps; ++n) {
    world.Step(n);
    out << world.StepLine(n).dump() << "\n";
  }
  out << world.StatsLine().dump() << "\n";
  out.flush();
  return 0;
}

}  // namespace vn::sim
