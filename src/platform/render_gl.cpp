#include "platform/render_gl.h"

#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <map>
#include <unordered_map>
#include <vector>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/render.h"

namespace vn {

// ------------------------------------------------------------------ colours and skies

Vec3 SurfaceColor(SurfaceKind kind) {
  switch (kind) {
    case SurfaceKind::Plain: return {0.58f, 0.60f, 0.64f};
    case SurfaceKind::Scoring: return {0.86f, 0.80f, 0.62f};
    case SurfaceKind::SurfRamp: return {0.24f, 0.52f, 0.92f};
    case SurfaceKind::DeathFloor: return {0.55f, 0.10f, 0.08f};
    case SurfaceKind::Finish: return {0.16f, 0.85f, 0.32f};
    case SurfaceKind::JumpPad: return {1.00f, 0.84f, 0.10f};
    case SurfaceKind::Teleporter: return {0.66f, 0.30f, 0.95f};
    case SurfaceKind::Portal: return {0.10f, 0.90f, 0.90f};
    case SurfaceKind::Trap: return {0.96f, 0.45f, 0.08f};
  }
  return {0.6f, 0.6f, 0.6f};
}

SurfaceKind SurfaceKindOfTag(const std::string& tag) {
  if (tag == "zemin") return SurfaceKind::DeathFloor;
  if (tag == "surfslide") return SurfaceKind::SurfRamp;
  return SurfaceKind::Plain;
}

SkyPreset SkyFor(const std::string& name) {
  std::string n;
  for (char c : name) n += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto has = [&](const char* s) { return n.find(s) != std::string::npos; };
  if (has("night") || has("space") || has("star"))
    return {{0.01f, 0.02f, 0.06f}, {0.08f, 0.10f, 0.20f}, {0.03f, 0.03f, 0.05f}, 0.35f};
  if (has("dusk") || has("sunset") || has("evening"))
    return {{0.16f, 0.20f, 0.42f}, {0.98f, 0.52f, 0.30f}, {0.25f, 0.17f, 0.16f}, 0.75f};
  if (has("dawn") || has("morning") || has("sunrise"))
    return {{0.30f, 0.42f, 0.70f}, {0.99f, 0.74f, 0.56f}, {0.32f, 0.28f, 0.28f}, 0.85f};
  if (has("overcast") || has("cloud") || has("fog") || has("snow"))
    return {{0.55f, 0.58f, 0.62f}, {0.78f, 0.79f, 0.80f}, {0.40f, 0.40f, 0.42f}, 0.45f};
  // Noon, day, or no sky named: a clear day.
  return {{0.18f, 0.42f, 0.85f}, {0.70f, 0.84f, 0.97f}, {0.36f, 0.38f, 0.42f}, 1.f};
}

Vec3 ThemedSurfaceColor(const MapTheme* theme, SurfaceKind kind) {
  if (theme) {
    auto pick = [](const Color& c) { return MapTheme::IsSet(c) ? &c : nullptr; };
    const Color* c = nullptr;
    switch (kind) {
      case SurfaceKind::Plain: c = pick(theme->platform); break;
      case SurfaceKind::Scoring: c = pick(theme->scoring) ? pick(theme->scoring) : pick(theme->platform); break;
      case SurfaceKind::SurfRamp: c = pick(theme->surfRamp); break;
      case SurfaceKind::DeathFloor: c = pick(theme->deathFloor); break;
      case SurfaceKind::Finish: c = pick(theme->finish); break;
      case SurfaceKind::JumpPad: c = pick(theme->jumpPad); break;
      case SurfaceKind::Trap: c = pick(theme->trap); break;
      case SurfaceKind::Teleporter:
      case SurfaceKind::Portal: break;
    }
    if (c) return {c->r, c->g, c->b};
  }
  return SurfaceColor(kind);
}

SkyPreset ThemedSky(const MapTheme* theme, const std::string& skyName) {
  if (!theme) return SkyFor(skyName);
  SkyPreset sky = SkyFor(theme->sky.empty() ? skyName : theme->sky);
  auto over = [](Vec3& v, const Color& c) {
    if (MapTheme::IsSet(c)) v = Vec3(c.r, c.g, c.b);
  };
  over(sky.zenith, theme->skyZenith);
  over(sky.horizon, theme->skyHorizon);
  over(sky.ground, theme->skyGround);
  if (theme->sun >= 0.f) sky.sun = theme->sun;
  return sky;
}

// ------------------------------------------------------------------ GL helpers

namespace {

struct Vertex {
  Vec3 pos, normal;
};

// One shape's vertices and indices.
struct MeshData {
  std::vector<Vertex> v;
  std::vector<uint32_t> i;
};

void AddQuad(MeshData& m, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 n) {
  const auto base = static_cast<uint32_t>(m.v.size());
  for (Vec3 p : {a, b, c, d}) m.v.push_back({p, n});
  for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) m.i.push_back(base + k);
}

// A unit box (edges 1) centred on the origin; triangles wind counter-clockwise about their outward
// normal (right-hand rule on the numbers).
MeshData BoxMesh() {
  MeshData m;
  const float h = 0.5f;
  for (int axis = 0; axis < 3; ++axis)
    for (int s = -1; s <= 1; s += 2) {
      Vec3 n(0.f);
      n[axis] = static_cast<float>(s);
      Vec3 u(0.f), v(0.f);
      u[(axis + 1) % 3] = 1.f;
      v[(axis + 2) % 3] = 1.f;
      if (s < 0) std::swap(u, v);
      const Vec3 c = n * h;
      AddQuad(m, c - u * h - v * h, c + u * h - v * h, c + u * h + v * h, c - u * h + v * h, n);
    }
  return m;
}

// A sphere of radius `r` with a straight middle of `mid` along y: a capsule, or a sphere when 0.
MeshData RoundMesh(float r, float mid, int slices = 20, int stacks = 14) {
  MeshData m;
  const float pi = 3.14159265f;
  for (int st = 0; st <= stacks; ++st) {
    const float phi = pi * static_cast<float>(st) / static_cast<float>(stacks);  // 0 at the top
    const float y = std::cos(phi), ring = std::sin(phi);
    const float shift = (st <= stacks / 2 ? 0.5f : -0.5f) * mid;
    for (int sl = 0; sl <= slices; ++sl) {
      const float th = 2.f * pi * static_cast<float>(sl) / static_cast<float>(slices);
      const Vec3 n(ring * std::cos(th), y, ring * std::sin(th));
      m.v.push_back({n * r + Vec3(0.f, shift, 0.f), n});
    }
    if (mid > 0.f && st == stacks / 2) {  // the same ring again, moved down: the straight middle
      for (int sl = 0; sl <= slices; ++sl) {
        Vertex v = m.v[m.v.size() - static_cast<size_t>(slices) - 1];
        v.pos.y -= mid;
        m.v.push_back(v);
      }
    }
  }
  const int rings = static_cast<int>(m.v.size()) / (slices + 1);
  for (int a = 0; a + 1 < rings; ++a)
    for (int sl = 0; sl < slices; ++sl) {
      const uint32_t p = static_cast<uint32_t>(a * (slices + 1) + sl), q = p + static_cast<uint32_t>(slices + 1);
      for (uint32_t k : {p, p + 1, q, p + 1, q + 1, q}) m.i.push_back(k);
    }
  // Make every triangle wind counter-clockwise about its outward normal.
  for (size_t t = 0; t + 2 < m.i.size(); t += 3) {
    const Vec3 a = m.v[m.i[t]].pos, b = m.v[m.i[t + 1]].pos, c = m.v[m.i[t + 2]].pos;
    const Vec3 n = glm::cross(b - a, c - a);
    const Vec3 out = m.v[m.i[t]].normal + m.v[m.i[t + 1]].normal + m.v[m.i[t + 2]].normal;
    if (glm::dot(n, out) < 0.f) std::swap(m.i[t + 1], m.i[t + 2]);
  }
  return m;
}

// The hull of a ramp's points: every face whose plane has all points on one side, flat shaded.
MeshData HullMesh(const std::vector<Vec3>& p) {
  MeshData m;
  const size_t n = p.size();
  if (n < 4 || n > 64) return m;
  float extent = 0.f;
  for (const Vec3& a : p) extent = std::max(extent, glm::length(a - p[0]));
  const float eps = std::max(1e-4f, extent * 1e-4f);
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j)
      for (size_t k = j + 1; k < n; ++k) {
        Vec3 nrm = glm::cross(p[j] - p[i], p[k] - p[i]);
        const float len = glm::length(nrm);
        if (len < eps * eps) continue;
        nrm /= len;
        bool above = false, below = false;
        for (size_t q = 0; q < n && !(above && below); ++q) {
          const float d = glm::dot(nrm, p[q] - p[i]);
          if (d > eps) above = true;
          if (d < -eps) below = true;
        }
        if (above && below) continue;
        if (!above && !below) return {};  // flat: no volume to draw
        const auto base = static_cast<uint32_t>(m.v.size());
        if (above) {  // the points are on the normal's side: the outside is the other way
          m.v.push_back({p[i], -nrm});
          m.v.push_back({p[k], -nrm});
          m.v.push_back({p[j], -nrm});
        } else {
          m.v.push_back({p[i], nrm});
          m.v.push_back({p[j], nrm});
          m.v.push_back({p[k], nrm});
        }
        for (uint32_t t = 0; t < 3; ++t) m.i.push_back(base + t);
      }
  return m;
}

GLuint Compile(GLenum type, const char* src, std::string& error) {
  GLuint s = glCreateShader(type);
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char buf[2048];
    glGetShaderInfoLog(s, sizeof buf, nullptr, buf);
    error = std::string("shader: ") + buf;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

GLuint Program(const char* vs, const char* fs, std::string& error) {
  GLuint v = Compile(GL_VERTEX_SHADER, vs, error);
  if (!v) return 0;
  GLuint f = Compile(GL_FRAGMENT_SHADER, fs, error);
  if (!f) {
    glDeleteShader(v);
    return 0;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, v);
  glAttachShader(p, f);
  glLinkProgram(p);
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char buf[2048];
    glGetProgramInfoLog(p, sizeof buf, nullptr, buf);
    error = std::string("shader link: ") + buf;
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

// Per instance: the model matrix and the colour (alpha unused).
struct Instance {
  glm::mat4 model;
  glm::vec4 color;
};

const char* kSceneVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in mat4 aModel;
layout(location = 6) in vec4 aColor;
uniform mat4 uViewProj;
uniform mat4 uLightViewProj;
out vec3 vWorld;
out vec3 vNormal;
out vec3 vColor;
out vec4 vLight;
void main() {
  vec4 world = aModel * vec4(aPos, 1.0);
  vWorld = world.xyz;
  vNormal = normalize(transpose(inverse(mat3(aModel))) * aNormal);
  vColor = aColor.rgb;
  vLight = uLightViewProj * world;
  gl_Position = uViewProj * world;
}
)";

const char* kSceneFs = R"(#version 330 core
in vec3 vWorld;
in vec3 vNormal;
in vec3 vColor;
in vec4 vLight;
uniform sampler2D uGrid;
uniform sampler2DShadow uShadow;
uniform int uShadows;
uniform vec3 uLightDir;   // the direction the light travels
uniform vec3 uLightColor;
uniform vec3 uAmbientSky;
uniform vec3 uAmbientGround;
uniform vec3 uEye;
uniform vec3 uFogColor;
uniform int uFogMode;     // 0 linear, 1 exponential, 2 exponential squared
uniform vec3 uFog;        // start, end, density
out vec4 oColor;
void main() {
  vec3 n = normalize(vNormal);
  if (!gl_FrontFacing) n = -n;
  vec3 an = abs(n);
  vec2 uv = an.y >= an.x && an.y >= an.z ? vWorld.xz : (an.x >= an.z ? vWorld.zy : vWorld.xy);
  float grid = texture(uGrid, uv * 0.25).r;
  float lit = 1.0;
  if (uShadows != 0) {
    vec3 s = vLight.xyz / vLight.w * 0.5 + 0.5;
    if (s.x > 0.0 && s.x < 1.0 && s.y > 0.0 && s.y < 1.0 && s.z < 1.0) {
      float bias = 0.0015 + 0.003 * (1.0 - abs(dot(n, uLightDir)));
      vec2 texel = 1.0 / vec2(textureSize(uShadow, 0));
      lit = 0.0;
      for (int i = 0; i < 4; ++i) {
        vec2 o = vec2(float(i & 1) - 0.5, float(i >> 1) - 0.5) * texel;
        lit += texture(uShadow, vec3(s.xy + o, s.z - bias));
      }
      lit *= 0.25;
    }
  }
  float diffuse = max(dot(n, -uLightDir), 0.0) * lit;
  vec3 ambient = mix(uAmbientGround, uAmbientSky, n.y * 0.5 + 0.5);
  vec3 color = vColor * grid * (ambient + uLightColor * diffuse);
  float d = length(vWorld - uEye);
  float f;
  if (uFogMode == 0) f = clamp((uFog.y - d) / max(uFog.y - uFog.x, 0.001), 0.0, 1.0);
  else if (uFogMode == 1) f = exp(-uFog.z * d);
  else f = exp(-(uFog.z * d) * (uFog.z * d));
  oColor = vec4(mix(uFogColor, color, f), 1.0);
}
)";

const char* kShadowVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 2) in mat4 aModel;
uniform mat4 uLightViewProj;
void main() { gl_Position = uLightViewProj * aModel * vec4(aPos, 1.0); }
)";

const char* kShadowFs = R"(#version 330 core
void main() {}
)";

// The sky: a triangle over the whole screen, the view ray of each pixel from the inverse matrix.
const char* kSkyVs = R"(#version 330 core
uniform mat4 uInvViewProj;
out vec3 vRay;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
  vec4 far = uInvViewProj * vec4(p, 1.0, 1.0);
  vec4 near = uInvViewProj * vec4(p, -1.0, 1.0);
  vRay = far.xyz / far.w - near.xyz / near.w;
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

const char* kSkyFs = R"(#version 330 core
in vec3 vRay;
uniform vec3 uZenith;
uniform vec3 uHorizon;
uniform vec3 uGround;
uniform vec3 uSunDir;   // toward the sun
uniform vec3 uSunColor;
out vec4 oColor;
void main() {
  vec3 r = normalize(vRay);
  vec3 c = r.y >= 0.0 ? mix(uHorizon, uZenith, pow(r.y, 0.6)) : mix(uHorizon, uGround, clamp(-r.y * 6.0, 0.0, 1.0));
  float s = max(dot(r, uSunDir), 0.0);
  c += uSunColor * (pow(s, 900.0) * 4.0 + pow(s, 12.0) * 0.18);
  oColor = vec4(c, 1.0);
}
)";

// The grid: a light surface with a thin line every metre and a bolder one every four (one texture
// repeat), mipmapped so it stays calm far away.
std::vector<unsigned char> GridPixels(int size) {
  std::vector<unsigned char> px(static_cast<size_t>(size) * size);
  const int cell = size / 4;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      auto line = [&](int c, int every, int width) {
        const int m = c % every;
        return m < width || m >= every - width;
      };
      float v = 0.93f;
      if (line(x, cell, 1) || line(y, cell, 1)) v = 0.80f;
      if (line(x, size, 3) || line(y, size, 3)) v = 0.62f;
      px[static_cast<size_t>(y) * size + x] = static_cast<unsigned char>(v * 255.f);
    }
  return px;
}

struct Plane {
  Vec3 n;
  float d;
};

std::array<Plane, 6> FrustumPlanes(const glm::mat4& m) {
  std::array<Plane, 6> p;
  const glm::mat4 t = glm::transpose(m);
  const glm::vec4 rows[6] = {t[3] + t[0], t[3] - t[0], t[3] + t[1], t[3] - t[1], t[3] + t[2], t[3] - t[2]};
  for (int i = 0; i < 6; ++i) {
    const float len = glm::length(Vec3(rows[i]));
    p[i] = {Vec3(rows[i]) / len, rows[i].w / len};
  }
  return p;
}

bool SphereVisible(const std::array<Plane, 6>& planes, Vec3 c, float r) {
  for (const Plane& p : planes)
    if (glm::dot(p.n, c) + p.d < -r) return false;
  return true;
}

// World matrix of a transform: position, rotation, scale of the whole chain.
// The bound texture is sampled linearly and clamped at its edges (shadow map, camera pictures).
void LinearClamped() {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

glm::mat4 WorldMatrix(const Transform& t) {
  glm::mat4 m = glm::translate(glm::mat4(1.f), t.position()) * glm::mat4_cast(t.rotation());
  return glm::scale(m, t.lossyScale());
}

// The camera's view for a left-handed world looking along +z: rows right, up and back.
glm::mat4 ViewMatrix(Vec3 eye, Quat rot) {
  const Vec3 r = rot * Vec3(1, 0, 0), u = rot * Vec3(0, 1, 0), f = rot * Vec3(0, 0, 1);
  glm::mat4 v(1.f);
  for (int c = 0; c < 3; ++c) {
    v[c][0] = r[c];
    v[c][1] = u[c];
    v[c][2] = -f[c];
  }
  v[3][0] = -glm::dot(r, eye);
  v[3][1] = -glm::dot(u, eye);
  v[3][2] = glm::dot(f, eye);
  return v;
}

}  // namespace

// ------------------------------------------------------------------ the renderer

struct GlRenderer::Impl {
  struct Mesh {
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei count = 0;
    float radius = 0.f;  // of a sphere around the origin holding the mesh
  };
  // What gets drawn this frame, grouped by mesh.
  struct Batch {
    Mesh* mesh;
    std::vector<Instance> all, shadow;
  };

  GLuint scene = 0, shadowProg = 0, sky = 0;
  GLuint skyVao = 0, instanceVbo = 0;
  GLuint gridTex = 0, shadowTex = 0, shadowFbo = 0;
  int shadowSize = 2048;
  Mesh box, sphere;
  // Meshes made from designer shapes: ramps by their collider, capsules by their proportions.
  struct Hull {
    Mesh mesh;
    std::vector<Vec3> points;
  };
  std::unordered_map<const Component*, Hull> hulls;
  std::unordered_map<uint64_t, Mesh> capsules;
  std::unordered_map<Mesh*, Batch> batches;
  GLsizeiptr instanceCapacity = 0;
  // Cameras' target pictures by name, and how many render requests each camera had when it last
  // drew.
  struct Target {
    GLuint fbo = 0, color = 0, depth = 0;
  };
  std::map<std::string, Target, std::less<>> targets;
  std::unordered_map<const Camera*, int> rendered;

  Mesh Upload(const MeshData& d) {
    Mesh m;
    glGenVertexArrays(1, &m.vao);
    glGenBuffers(1, &m.vbo);
    glGenBuffers(1, &m.ibo);
    glBindVertexArray(m.vao);
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(d.v.size() * sizeof(Vertex)), d.v.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(sizeof(Vec3)));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(d.i.size() * sizeof(uint32_t)), d.i.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
    for (int c = 0; c < 4; ++c) {
      glEnableVertexAttribArray(2 + c);
      glVertexAttribPointer(2 + c, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                            reinterpret_cast<void*>(sizeof(glm::vec4) * c));
      glVertexAttribDivisor(2 + c, 1);
    }
    glEnableVertexAttribArray(6);
    glVertexAttribPointer(6, 4, GL_FLOAT, GL_FALSE, sizeof(Instance), reinterpret_cast<void*>(sizeof(glm::mat4)));
    glVertexAttribDivisor(6, 1);
    glBindVertexArray(0);
    m.count = static_cast<GLsizei>(d.i.size());
    for (const Vertex& v : d.v) m.radius = std::max(m.radius, glm::length(v.pos));
    return m;
  }

  static void Free(Mesh& m) {
    if (m.vao) glDeleteVertexArrays(1, &m.vao);
    if (m.vbo) glDeleteBuffers(1, &m.vbo);
    if (m.ibo) glDeleteBuffers(1, &m.ibo);
    m = Mesh{};
  }

  Mesh* HullFor(const ConvexCollider& c) {
    auto it = hulls.find(&c);
    if (it != hulls.end() && it->second.points == c.points) return it->second.mesh.count ? &it->second.mesh : nullptr;
    if (it != hulls.end()) Free(it->second.mesh);
    Hull& h = hulls[&c];
    h.points = c.points;
    const MeshData d = HullMesh(c.points);
    h.mesh = d.i.empty() ? Mesh{} : Upload(d);
    return h.mesh.count ? &h.mesh : nullptr;
  }

  Mesh* CapsuleFor(float radius, float height) {
    // One mesh per proportion, scaled to size: radius 0.5, the straight middle what is left.
    const float mid = radius > 0.f ? std::max(0.f, height / (2.f * radius) - 1.f) : 0.f;
    const uint64_t key = static_cast<uint64_t>(std::lround(mid * 1000.f));
    auto it = capsules.find(key);
    if (it != capsules.end()) return &it->second;
    return &(capsules[key] = Upload(RoundMesh(0.5f, static_cast<float>(key) / 1000.f)));
  }
};

GlRenderer::GlRenderer() : impl_(std::make_unique<Impl>()) {}

GlRenderer::~GlRenderer() {
  Impl& m = *impl_;
  Impl::Free(m.box);
  Impl::Free(m.sphere);
  for (auto& [k, h] : m.hulls) Impl::Free(h.mesh);
  for (auto& [k, c] : m.capsules) Impl::Free(c);
  for (GLuint p : {m.scene, m.shadowProg, m.sky})
    if (p) glDeleteProgram(p);
  if (m.skyVao) glDeleteVertexArrays(1, &m.skyVao);
  if (m.instanceVbo) glDeleteBuffers(1, &m.instanceVbo);
  if (m.gridTex) glDeleteTextures(1, &m.gridTex);
  if (m.shadowTex) glDeleteTextures(1, &m.shadowTex);
  if (m.shadowFbo) glDeleteFramebuffers(1, &m.shadowFbo);
  for (auto& [name, t] : m.targets) {
    glDeleteFramebuffers(1, &t.fbo);
    glDeleteTextures(1, &t.color);
    glDeleteRenderbuffers(1, &t.depth);
  }
}

std::uint64_t GlRenderer::TargetTexture(std::string_view name) const {
  auto it = impl_->targets.find(name);
  return it == impl_->targets.end() ? 0 : it->second.color;
}

std::unique_ptr<GlRenderer> GlRenderer::Create(std::string& error) {
  std::unique_ptr<GlRenderer> r(new GlRenderer());
  Impl& m = *r->impl_;
  m.scene = Program(kSceneVs, kSceneFs, error);
  if (!m.scene) return nullptr;
  m.shadowProg = Program(kShadowVs, kShadowFs, error);
  if (!m.shadowProg) return nullptr;
  m.sky = Program(kSkyVs, kSkyFs, error);
  if (!m.sky) return nullptr;
  glGenVertexArrays(1, &m.skyVao);
  glGenBuffers(1, &m.instanceVbo);
  m.box = m.Upload(BoxMesh());
  m.sphere = m.Upload(RoundMesh(0.5f, 0.f));

  // The grid, with every mip level and the sharpest filtering the driver has.
  const int gridSize = 256;
  const std::vector<unsigned char> px = GridPixels(gridSize);
  glGenTextures(1, &m.gridTex);
  glBindTexture(GL_TEXTURE_2D, m.gridTex);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, gridSize, gridSize, 0, GL_RED, GL_UNSIGNED_BYTE, px.data());
  glGenerateMipmap(GL_TEXTURE_2D);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  // Not on Mesa's software rasterizers: their anisotropic sampling can take seconds on one frame
  // when a large floor is seen at a grazing angle (a surf map from above stalls llvmpipe for good).
  const auto* rendererName = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  const std::string gpu = rendererName ? rendererName : "";
  const bool software = gpu.find("llvmpipe") != std::string::npos || gpu.find("softpipe") != std::string::npos ||
                        gpu.find("swrast") != std::string::npos;
  if (!software && (GLEW_EXT_texture_filter_anisotropic || GLEW_ARB_texture_filter_anisotropic)) {
    GLfloat most = 1.f;
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &most);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, std::min(most, 8.f));
  }

  glGenTextures(1, &m.shadowTex);
  glBindTexture(GL_TEXTURE_2D, m.shadowTex);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, m.shadowSize, m.shadowSize, 0, GL_DEPTH_COMPONENT, GL_FLOAT,
               nullptr);
  LinearClamped();
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  glGenFramebuffers(1, &m.shadowFbo);
  glBindFramebuffer(GL_FRAMEBUFFER, m.shadowFbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, m.shadowTex, 0);
  glDrawBuffer(GL_NONE);
  glReadBuffer(GL_NONE);
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    error = "the shadow map framebuffer is incomplete";
    return nullptr;
  }
  if (const GLenum e = glGetError(); e != GL_NO_ERROR) {
    error = "OpenGL error " + std::to_string(e) + " while setting up the renderer";
    return nullptr;
  }
  return r;
}

void GlRenderer::Draw(Engine& engine, int width, int height) {
  Impl& m = *impl_;
  // Cameras that draw into a picture do so when asked (Camera::Render), also from a hidden object.
  const std::vector<Camera*> cameras = engine.FindObjectsOfType<Camera>(true);
  // A camera that is gone is forgotten, so a new one made where it lay starts afresh.
  std::erase_if(m.rendered, [&](const auto& kv) { return std::find(cameras.begin(), cameras.end(), kv.first) == cameras.end(); });
  for (Camera* c : cameras) {
    if (c->targetTexture.empty() || !c->enabled()) continue;
    // The picture exists from the first frame the camera is seen (clear until it draws), so the UI
    // never takes its name for a missing sprite.
    Impl::Target& t = m.targets[c->targetTexture];
    if (!t.fbo) {
      glGenTextures(1, &t.color);
      glBindTexture(GL_TEXTURE_2D, t.color);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTargetSize, kTargetSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
      LinearClamped();
      glGenRenderbuffers(1, &t.depth);
      glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
      glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kTargetSize, kTargetSize);
      glGenFramebuffers(1, &t.fbo);
      glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.color, 0);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth);
      glClearColor(0.f, 0.f, 0.f, 0.f);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      glBindTexture(GL_TEXTURE_2D, 0);
    }
    int& seen = m.rendered[c];
    if (c->renderRequests() <= seen) continue;
    seen = c->renderRequests();
    DrawView(engine, c, kTargetSize, kTargetSize, t.fbo);
  }
  DrawView(engine, Camera::main(), width, height, 0);
}

void GlRenderer::DrawView(Engine& engine, const Camera* cam, int width, int height, unsigned framebuffer) {
  Impl& m = *impl_;
  stats_ = {};
  if (width <= 0 || height <= 0) return;

  // --- camera
  Vec3 eye(0.f, 2.f, -10.f);
  Quat rot = QuatIdentity();
  float fov = 60.f, znear = 0.3f, zfar = 1000.f;
  if (cam) {
    eye = cam->transform().position();
    rot = cam->transform().rotation();
    fov = cam->fieldOfView;
    znear = cam->nearClipPlane;
    zfar = cam->farClipPlane;
  }
  znear = std::max(znear, 0.01f);
  zfar = std::max(zfar, znear * 2.f);
  const float aspect = static_cast<float>(width) / static_cast<float>(height);
  glm::mat4 proj = glm::perspective(glm::radians(std::clamp(fov, 1.f, 179.f)), aspect, znear, zfar);
  // A picture for the UI is read with its first row at the top, so it is drawn upside down (which
  // turns the winding of front faces once more).
  const bool flipped = framebuffer != 0;
  if (flipped) proj = glm::scale(glm::mat4(1.f), Vec3(1.f, -1.f, 1.f)) * proj;
  const GLenum frontFace = flipped ? GL_CCW : GL_CW;
  const glm::mat4 view = ViewMatrix(eye, rot);
  const glm::mat4 viewProj = proj * view;
  const auto planes = FrustumPlanes(viewProj);
  // The player's own body (and what it carries) is not drawn: the camera sits inside it.
  auto playerPart = [](const GameObject& go) {
    for (const Transform* t = &go.transform(); t; t = t->parent())
      if (t->gameObject().CompareTag("Player")) return true;
    return false;
  };

  // --- light
  Light* light = engine.FindObjectOfType<Light>();
  Vec3 lightDir = glm::normalize(Vec3(0.35f, -0.8f, 0.45f));
  Vec3 lightColor(1.f);
  bool shadows = false;
  if (light) {
    lightDir = glm::normalize(light->transform().forward());
    lightColor = Vec3(light->color.r, light->color.g, light->color.b) * light->intensity;
    shadows = light->shadows;
  }
  // The map the camera is in: of the shown maps' themes, the one whose root lies nearest (maps that
  // share a scene lie hundreds of metres apart).
  const MapTheme* here = NearestMapTheme(engine.FindObjectsOfType<MapTheme>(), eye);
  const SkyPreset sky = ThemedSky(here, RenderSettings::skybox);
  lightColor *= sky.sun * 0.72f;
  // A dark sky dims the ambient, but never so far that the map stops reading.
  const float ambientK = 0.5f + 0.5f * std::max(RenderSettings::ambientIntensity, 0.f);

  // The shadow map covers an orthographic box around where the camera looks, moved in whole texels
  // so its edges do not crawl as the camera moves.
  glm::mat4 lightViewProj(1.f);
  if (shadows) {
    const float half = 60.f, depth = 400.f;
    const Vec3 fwd = rot * Vec3(0, 0, 1);
    Vec3 centre = eye + fwd * (half * 0.6f);
    Vec3 up = std::fabs(lightDir.y) > 0.99f ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
    const glm::mat4 lv0 = glm::lookAt(Vec3(0.f), lightDir, up);
    glm::vec4 lc = lv0 * glm::vec4(centre, 1.f);
    const float texel = 2.f * half / static_cast<float>(m.shadowSize);
    lc.x = std::floor(lc.x / texel) * texel;
    lc.y = std::floor(lc.y / texel) * texel;
    centre = Vec3(glm::inverse(lv0) * lc);
    const glm::mat4 lview = glm::lookAt(centre - lightDir * (depth * 0.5f), centre, up);
    const glm::mat4 lproj = glm::ortho(-half, half, -half, half, 0.f, depth);
    lightViewProj = lproj * lview;
  }
  const auto lightPlanes = FrustumPlanes(lightViewProj);
  // --- what to draw
  for (auto& [mesh, b] : m.batches) {
    b.all.clear();
    b.shadow.clear();
  }
  auto add = [&](Impl::Mesh* mesh, const glm::mat4& model, Vec3 color, bool castShadow) {
    for (int k = 0; k < 4; ++k)
      for (int l = 0; l < 4; ++l)
        if (!std::isfinite(model[k][l])) {
          log::Warning("render: skipped a shape with a non-finite transform");
          return;
        }
    const Vec3 c(model[3]);
    const float scale =
        std::max({glm::length(Vec3(model[0])), glm::length(Vec3(model[1])), glm::length(Vec3(model[2]))});
    const float r = mesh->radius * scale;
    Impl::Batch& b = m.batches[mesh];
    b.mesh = mesh;
    const Instance inst{model, glm::vec4(color, 1.f)};
    if (castShadow && shadows && SphereVisible(lightPlanes, c, r)) b.shadow.push_back(inst);
    if (!SphereVisible(planes, c, r)) {
      ++stats_.culled;
      return;
    }
    b.all.push_back(inst);
    ++stats_.drawn;
  };
  auto kindOf = [&](const GameObject& go) {
    if (classify_) return classify_(go);
    return SurfaceKindOfTag(go.tag);
  };
  auto isWhite = [](const Color& c) { return c.r == 1.f && c.g == 1.f && c.b == 1.f; };

  for (Scene* s : engine.scenes().LoadedScenes()) {
    for (const auto& holder : s->objects()) {
      GameObject& go = *holder;
      if (go.destroyed() || !go.activeInHierarchy()) continue;
      if (playerPart(go)) continue;
      MeshRenderer* mr = nullptr;
      for (const auto& c : go.components())
        if (auto* r = dynamic_cast<MeshRenderer*>(c.get()); r && !r->destroyed() && r->enabled()) {
          mr = r;
          break;
        }
      const glm::mat4 world = WorldMatrix(go.transform());
      if (mr) {
        Color col = mr->color;
        if (isWhite(col) && !mr->materials.empty()) col = mr->materials.front().color;
        const Vec3 color = isWhite(col) ? ThemedSurfaceColor(ThemeOf(go), kindOf(go)) : Vec3(col.r, col.g, col.b);
        if (mr->shape == "box") {
          add(&m.box, glm::scale(world, mr->size), color, mr->castShadows);
        } else if (mr->shape == "sphere") {
          add(&m.sphere, glm::scale(world, mr->size), color, mr->castShadows);
        } else if (mr->shape == "capsule") {
          const float d = std::max(mr->size.x, mr->size.z);
          add(m.CapsuleFor(d * 0.5f, mr->size.y), glm::scale(world, Vec3(d)), color, mr->castShadows);
        } else if (auto* hull = go.GetComponent<ConvexCollider>()) {
          // A named mesh on a ramp: the ramp's own shape stands in for it.
          if (Impl::Mesh* mesh = m.HullFor(*hull)) add(mesh, world, color, mr->castShadows);
        }
        continue;
      }
      // No renderer: the solid colliders are the map.
      bool any = false;
      for (const auto& c : go.components()) {
        auto* col = dynamic_cast<Collider*>(c.get());
        if (!col || col->destroyed() || !col->enabled() || col->isTrigger) continue;
        any = true;
        break;
      }
      if (!any) continue;
      const Vec3 color = ThemedSurfaceColor(ThemeOf(go), kindOf(go));
      for (const auto& c : go.components()) {
        auto* col = dynamic_cast<Collider*>(c.get());
        if (!col || col->destroyed() || !col->enabled() || col->isTrigger) continue;
        const glm::mat4 at = glm::translate(world, col->center);
        if (auto* b = dynamic_cast<BoxCollider*>(col)) {
          add(&m.box, glm::scale(at, b->size), color, true);
        } else if (auto* sp = dynamic_cast<SphereCollider*>(col)) {
          add(&m.sphere, glm::scale(at, Vec3(sp->radius * 2.f)), color, true);
        } else if (auto* cap = dynamic_cast<CapsuleCollider*>(col)) {
          add(m.CapsuleFor(cap->radius, cap->height), glm::scale(at, Vec3(cap->radius * 2.f)), color, true);
        } else if (auto* cv = dynamic_cast<ConvexCollider*>(col)) {
          if (Impl::Mesh* mesh = m.HullFor(*cv)) add(mesh, at, color, true);
        }
      }
    }
  }

  // --- upload every instance once; each batch draws from its slice
  size_t total = 0;
  for (auto& [mesh, b] : m.batches) total += b.all.size() + b.shadow.size();
  std::vector<Instance> packed;
  packed.reserve(total);
  struct Slice {
    Impl::Mesh* mesh;
    size_t first, count;
    bool shadow;
  };
  std::vector<Slice> slices;
  // Nearest first: what is hidden behind them then fails the depth test before it is shaded.
  for (auto& [mesh, b] : m.batches)
    std::sort(b.all.begin(), b.all.end(), [&](const Instance& x, const Instance& y) {
      return LengthSq(Vec3(x.model[3]) - eye) < LengthSq(Vec3(y.model[3]) - eye);
    });
  for (auto& [mesh, b] : m.batches) {
    if (!b.all.empty()) {
      slices.push_back({mesh, packed.size(), b.all.size(), false});
      packed.insert(packed.end(), b.all.begin(), b.all.end());
    }
    if (!b.shadow.empty()) {
      slices.push_back({mesh, packed.size(), b.shadow.size(), true});
      packed.insert(packed.end(), b.shadow.begin(), b.shadow.end());
    }
  }
  glBindBuffer(GL_ARRAY_BUFFER, m.instanceVbo);
  const auto bytes = static_cast<GLsizeiptr>(packed.size() * sizeof(Instance));
  if (bytes > m.instanceCapacity) {
    m.instanceCapacity = std::max<GLsizeiptr>(bytes, 64 * 1024);
    glBufferData(GL_ARRAY_BUFFER, m.instanceCapacity, nullptr, GL_STREAM_DRAW);
  } else {
    glBufferData(GL_ARRAY_BUFFER, m.instanceCapacity, nullptr, GL_STREAM_DRAW);  // a fresh store: no stall
  }
  if (bytes > 0) glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, packed.data());
  auto drawSlice = [&](const Slice& sl) {
    glBindVertexArray(sl.mesh->vao);
    glBindBuffer(GL_ARRAY_BUFFER, m.instanceVbo);
    const size_t base = sl.first * sizeof(Instance);
    for (int c = 0; c < 4; ++c)
      glVertexAttribPointer(2 + c, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                            reinterpret_cast<void*>(base + sizeof(glm::vec4) * c));
    glVertexAttribPointer(6, 4, GL_FLOAT, GL_FALSE, sizeof(Instance), reinterpret_cast<void*>(base + sizeof(glm::mat4)));
    glDrawElementsInstanced(GL_TRIANGLES, sl.mesh->count, GL_UNSIGNED_INT, nullptr, static_cast<GLsizei>(sl.count));
    ++stats_.drawCalls;
  };

  // The view's reflection (a left-handed world in a right-handed clip space) turns front faces
  // clockwise on screen.
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(frontFace);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_BLEND);

  // --- shadow map
  if (shadows) {
    // glm's lookAt is right-handed: no reflection here, so front faces wind counter-clockwise.
    glFrontFace(GL_CCW);
    glBindFramebuffer(GL_FRAMEBUFFER, m.shadowFbo);
    glViewport(0, 0, m.shadowSize, m.shadowSize);
    glClear(GL_DEPTH_BUFFER_BIT);
    glUseProgram(m.shadowProg);
    glUniformMatrix4fv(glGetUniformLocation(m.shadowProg, "uLightViewProj"), 1, GL_FALSE, glm::value_ptr(lightViewProj));
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 2.f);
    for (const Slice& sl : slices)
      if (sl.shadow) drawSlice(sl);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glFrontFace(frontFace);
  }

  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glViewport(0, 0, width, height);
  glClearColor(sky.horizon.r, sky.horizon.g, sky.horizon.b, 1.f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  // --- the scene
  glUseProgram(m.scene);
  auto u = [&](const char* name) { return glGetUniformLocation(m.scene, name); };
  glUniformMatrix4fv(u("uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
  glUniformMatrix4fv(u("uLightViewProj"), 1, GL_FALSE, glm::value_ptr(lightViewProj));
  glUniform1i(u("uShadows"), shadows ? 1 : 0);
  glUniform3fv(u("uLightDir"), 1, glm::value_ptr(lightDir));
  glUniform3fv(u("uLightColor"), 1, glm::value_ptr(lightColor));
  // Mostly white light, tinted a little by the sky, so surfaces keep their colour.
  const Vec3 ambSky = (sky.zenith * 0.12f + Vec3(0.30f)) * ambientK;
  const Vec3 ambGround = (sky.ground * 0.12f + Vec3(0.16f)) * ambientK;
  glUniform3fv(u("uAmbientSky"), 1, glm::value_ptr(ambSky));
  glUniform3fv(u("uAmbientGround"), 1, glm::value_ptr(ambGround));
  glUniform3fv(u("uEye"), 1, glm::value_ptr(eye));
  // The scene's fog when it has one; otherwise the far distance fades into the horizon.
  Vec3 fogColor = sky.horizon;
  int fogMode = 0;
  Vec3 fog(zfar * 0.45f, zfar * 0.98f, 0.f);
  if (RenderSettings::fog) {
    fogColor = Vec3(RenderSettings::fogColor.r, RenderSettings::fogColor.g, RenderSettings::fogColor.b);
    fogMode = static_cast<int>(RenderSettings::fogMode);
    fog = Vec3(RenderSettings::fogStartDistance, RenderSettings::fogEndDistance, RenderSettings::fogDensity);
  }
  // The map's own fog beats the scene's.
  if (here && here->fogDensity > 0.f) {
    fogColor = MapTheme::IsSet(here->fogColor) ? Vec3(here->fogColor.r, here->fogColor.g, here->fogColor.b) : sky.horizon;
    fogMode = static_cast<int>(FogMode::ExponentialSquared);
    fog = Vec3(0.f, zfar, here->fogDensity);
  }
  glUniform3fv(u("uFogColor"), 1, glm::value_ptr(fogColor));
  glUniform1i(u("uFogMode"), fogMode);
  glUniform3fv(u("uFog"), 1, glm::value_ptr(fog));
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, m.gridTex);
  glUniform1i(u("uGrid"), 0);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, m.shadowTex);
  glUniform1i(u("uShadow"), 1);
  for (const Slice& sl : slices)
    if (!sl.shadow) drawSlice(sl);

  // --- the sky last, behind everything (at the far plane), so covered pixels cost nothing
  glDisable(GL_CULL_FACE);
  glDepthMask(GL_FALSE);
  glUseProgram(m.sky);
  const glm::mat4 inv = glm::inverse(viewProj);
  glUniformMatrix4fv(glGetUniformLocation(m.sky, "uInvViewProj"), 1, GL_FALSE, glm::value_ptr(inv));
  glUniform3fv(glGetUniformLocation(m.sky, "uZenith"), 1, glm::value_ptr(sky.zenith));
  glUniform3fv(glGetUniformLocation(m.sky, "uHorizon"), 1, glm::value_ptr(sky.horizon));
  glUniform3fv(glGetUniformLocation(m.sky, "uGround"), 1, glm::value_ptr(sky.ground));
  const Vec3 toSun = -lightDir;
  glUniform3fv(glGetUniformLocation(m.sky, "uSunDir"), 1, glm::value_ptr(toSun));
  const Vec3 sunColor = Vec3(1.f, 0.95f, 0.85f) * sky.sun;
  glUniform3fv(glGetUniformLocation(m.sky, "uSunColor"), 1, glm::value_ptr(sunColor));
  glBindVertexArray(m.skyVao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  ++stats_.drawCalls;
  glDepthMask(GL_TRUE);
  glBindVertexArray(0);
  glActiveTexture(GL_TEXTURE0);
  if (framebuffer) glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace vn
