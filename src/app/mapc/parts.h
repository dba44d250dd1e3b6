#pragma once
// Scene-document pieces the map compiler writes: boxes, ramps, pads, movers, teleporters, gates,
// traps and the physics object, as ordered JSON in the layout the scene loader reads.
#include <nlohmann/json.hpp>
#include <string>

namespace vn::mapc {

using json = nlohmann::ordered_json;

// Two decimals (three for small factors) keep the documents readable and stable.
double R2(float v);
double R3(float v);
json V(float x, float y, float z);
json Comp(const char* type);
json Key(float t, float x, float y, float z);
json Track(const std::string& path, const char* property, const char* interpolation, json keys);

// A solid box; `tag` may be null.
json Box(const std::string& name, json pos, json size, const char* tag = nullptr);
// A platform: a solid box whose top scores with multiplier `skor`, turned to `heading` degrees.
json Platform(const std::string& name, float x, float topY, float z, float width, float length, float heading,
              float skor, float thickness = 1.f);
json Finish(const std::string& map, float x, float y, float z);
// A surf wedge along its z axis: both faces slope at `angleDeg`; the far end lies `fall` lower.
json Ramp(const std::string& name, json pos, float heading, float halfWidth, float angleDeg, float length,
          float fall, float skor);
// A jump pad: a platform that launches the player up at `power` m/s on contact.
json JumpPad(const std::string& name, float x, float topY, float z, float size, float heading, float power);
// A platform that shuttles `travel` metres along `dir` (unit, in the parent's frame) and back every
// `period` seconds, carrying whoever stands on it.
json Mover(const std::string& name, float x, float topY, float z, float width, float length, float heading,
           float dx, float dz, float travel, float period, float skor);
// A solid portal frame the player runs into; it sends the player to `target`.
json Teleporter(const std::string& name, float x, float y, float z, float heading, float width,
                const std::string& target);
// A slab that catches a missed hop and sends the player back to `target`.
json CatchNet(const std::string& name, float x, float y, float z, float sx, float sz, float heading,
              const std::string& target);
// A wall across the way on that sinks into the ground `countdown` seconds after the level starts.
json Gate(const std::string& name, float x, float topY, float z, float heading, float width, int countdown);
// Danger colour of a trap part by its effect.
json DangerColor(const std::string& effect);
json Blade(const std::string& name, json pos, float heading, float size, const std::string& effect);
json Piston(const std::string& name, json pos, float heading, float size, const std::string& effect);
json Walls(const std::string& name, json pos, float heading, float size, const std::string& effect);
// Turns a platform into a floor that shakes, drops 30 m and comes back.
void MakeDropFloor(json& platform);
json TrapComp(const std::string& effect, const std::string& animOf = "");
// The plate on a trap's platform that springs trap number `idx` of the map's manager.
json TrapPlate(const std::string& name, json pos, float heading, float size, const std::string& trap, int idx);

}  // namespace vn::mapc
