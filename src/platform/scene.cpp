/*
 * Builds live scenes out of JSON documents and keeps the list of loaded ones, plus a separate
 * scene for objects that survive loads. The synchronous loaders and PollAsync meet in Instantiate,
 * which first stages all objects and binds their references away from the live scenes, then swaps
 * the result in and wakes it. A document that fails at any point is dropped with its staging area,
 * and the scenes loaded before stay as they were. Scenes own their objects through shared
 * pointers; teardown, moving and release keep that list and each object's scene pointer in step.
 */
#include "platform/scene.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <unordered_map>

#include "platform/engine.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/registry.h"

namespace vn {

using json = nlohmann::json;

// Returns a fresh list, so a caller can destroy or move objects while walking it. Objects already
// marked destroyed are left out even if the scene still holds them.
std::vector<GameObject*> Scene::GetRootGameObjects() const {
  std::vector<GameObject*> out;
  for (auto& go : objects_)
    if (!go->destroyed() && !go->transform().parent()) out.push_back(go.get());
  return out;
}

// The surviving scene has handle 0 and lives outside scenes_, so unloading and look-up by name
// pass it by. Ordinary scenes count up from 1.
SceneManager::SceneManager(Engine& engine, std::string scenesDir) : engine_(engine), scenesDir_(std::move(scenesDir)) {
  dontDestroy_ = std::make_unique<Scene>("DontDestroyOnLoad", 0);
  dontDestroy_->loaded_ = true;
  // The engine always has an active scene for objects made from code.
  scenes_.push_back(std::make_unique<Scene>("Untitled", nextHandle_++));
  scenes_.back()->loaded_ = true;
  active_ = scenes_.back().get();
}

// Waits for background reads to finish; their documents are discarded without being instantiated.
SceneManager::~SceneManager() {
  for (auto& p : pending_)
    if (p.doc.valid()) p.doc.wait();
}

// With an empty folder the path is relative to the working directory: "Map" gives "./Map.json".
std::string SceneManager::PathOf(std::string_view name) const {
  std::string dir = scenesDir_.empty() ? std::string(".") : scenesDir_;
  return dir + "/" + std::string(name) + ".json";
}

// The static empty string gives the returned reference something lasting to point at when no scene
// is active.
const std::string& SceneManager::ActiveSceneName() const {
  static const std::string none;
  return active_ ? active_->name() : none;
}

// With several scenes of one name, the one loaded first wins.
Scene* SceneManager::GetSceneByName(std::string_view name) const {
  for (auto& s : scenes_)
    if (s->name() == name) return s.get();
  return nullptr;
}

std::vector<Scene*> SceneManager::LoadedScenes() const {
  std::vector<Scene*> out;
  for (auto& s : scenes_) out.push_back(s.get());
  out.push_back(dontDestroy_.get());
  return out;
}

// Accepts only a scene in scenes_. The argument is compared by address and not dereferenced, so a
// pointer to an unloaded scene is simply not found.
bool SceneManager::SetActiveScene(Scene* s) {
  if (!s || s == dontDestroy_.get()) return false;
  for (auto& own : scenes_)
    if (own.get() == s) {
      active_ = s;
      return true;
    }
  return false;
}

// Appends without looking for a former owner; callers pass parents before their children to keep
// the list in that order.
void SceneManager::Adopt(Scene& s, std::shared_ptr<GameObject> go) {
  go->scene_ = &s;
  s.objects_.push_back(std::move(go));
}

// Erasing can drop the last owner of the object, so `go` must not be used after this returns.
void SceneManager::Release(GameObject& go) {
  Scene* s = go.scene_;
  if (!s) return;
  go.scene_ = nullptr;
  if (s->unloading_) return;  // the whole list is dropped once the scene is down
  auto& v = s->objects_;
  v.erase(std::remove_if(v.begin(), v.end(), [&](auto& p) { return p.get() == &go; }), v.end());
}

// Moves the object with its whole subtree, each parent appended before its children. An object
// already in `to` ends the walk there.
void SceneManager::MoveToScene(GameObject& go, Scene& to) {
  if (go.scene_ == &to) return;
  if (Scene* from = go.scene_) {
    auto& v = from->objects_;
    auto it = std::find_if(v.begin(), v.end(), [&](auto& p) { return p.get() == &go; });
    if (it != v.end()) {
      // This copy keeps the object alive between leaving the old list and entering the new one.
      auto keep = *it;
      v.erase(it);
      to.objects_.push_back(std::move(keep));
    }
  }
  go.scene_ = &to;
  for (Transform* c : go.transform().children()) MoveToScene(c->gameObject(), to);
}

void SceneManager::DestroyAll() {
  auto destroyScene = [&](Scene& s) { TearDown(s); };
  for (auto& s : scenes_) destroyScene(*s);
  destroyScene(*dontDestroy_);
}

// Leaves the Scene itself in place, empty and marked not loaded; removing it from scenes_ is the
// caller's job.
void SceneManager::TearDown(Scene& s) {
  // The objects stay owned by the list while they are destroyed (last built first), then go at once.
  s.unloading_ = true;
  const auto roots = s.GetRootGameObjects();
  for (auto r = roots.rbegin(); r != roots.rend(); ++r) engine_.DestroyNow(**r);
  s.objects_.clear();
  s.unloading_ = false;
  s.loaded_ = false;
}

bool SceneManager::UnloadScene(std::string_view name) {
  auto it = std::find_if(scenes_.begin(), scenes_.end(), [&](auto& s) { return s->name() == name; });
  if (it == scenes_.end()) {
    log::Warning("unload: scene \"{}\" is not loaded", name);
    return false;
  }
  Scene* s = it->get();
  TearDown(*s);
  // Must be worked out before the erase, which frees the scene `s` points to.
  const bool wasActive = active_ == s;
  scenes_.erase(it);
  // The oldest remaining scene becomes active; when none is left, a new empty "Untitled" one takes
  // its place, so objects made from code still have a scene.
  if (wasActive) active_ = scenes_.empty() ? nullptr : scenes_.front().get();
  if (!active_) {
    scenes_.push_back(std::make_unique<Scene>("Untitled", nextHandle_++));
    scenes_.back()->loaded_ = true;
    active_ = scenes_.back().get();
  }
  return true;
}

// Leaves no active scene, so Instantiate has to add the new one right after. Objects in the
// surviving scene are untouched.
void SceneManager::UnloadAllForSingle() {
  for (auto& s : scenes_) TearDown(*s);
  scenes_.clear();
  active_ = nullptr;
}

namespace {

// Failure is told by `error`, not by the result: a file holding just `null` also gives a null
// document.
json ReadDocument(const std::string& path, std::string& error) {
  std::string text;
  if (!ReadTextFile(path, text, error)) return nullptr;
  json doc;
  if (!ParseJson(text, doc, error)) {
    error = "broken JSON: " + error;
    return nullptr;
  }
  return doc;
}

// Owns everything built from a document until it is accepted. Returning early with an error frees
// the objects; the raw pointers in dontDestroy point into the same list.
struct Staging {
  std::vector<std::shared_ptr<GameObject>> objects;  // parents before children
  std::vector<GameObject*> dontDestroy;
  RefResolver refs;
};

// Any other key is refused, so a new object key has to be added here as well as read in
// StageObject.
const char* kObjectKeys[] = {"name", "tag", "active", "layer", "position", "rotation", "euler", "scale",
                             "dontDestroyOnLoad", "components", "children"};

// Deepest object a document may hold (a root is level 1). The shipped scenes go 5 deep.
constexpr int kMaxObjectDepth = 64;

// Where an object sits in the document: "objects[0] \"Map\".children[2] \"Ramp\"". Kept as a chain
// up to the root and spelled out only for an error, so a deep document costs no text per level.
struct Where {
  // Points at the caller's Where on the stack, so a chain is good only while the StageObject calls
  // above it are running.
  const Where* parent = nullptr;
  size_t index = 0;
  const std::string* name = nullptr;  // null until the object's name is read
  int depth = 1;

  std::string Text() const {
    std::string out = parent ? parent->Text() + ".children" : std::string("objects");
    out += "[" + std::to_string(index) + "]";
    if (name) out += " \"" + *name + "\"";
    return out;
  }
};

// Builds one object (and its children) into the staging area; returns an error text or "".
std::string StageObject(Engine& engine, const json& j, Where& w, Transform* parent, Staging& st) {
  if (!j.is_object()) return w.Text() + ": expected an object";
  for (auto& [k, v] : j.items())
    if (std::find(std::begin(kObjectKeys), std::end(kObjectKeys), k) == std::end(kObjectKeys))
      return w.Text() + ": unknown key \"" + k + "\"";
  if (!j.contains("name") || !j["name"].is_string()) return w.Text() + ".name: expected a string";
  const std::string name = j["name"].get<std::string>();
  w.name = &name;
  const auto at = [&w] { return w.Text(); };

  auto go = std::make_shared<GameObject>(engine, name);
  // Added before its children are staged, which is what puts parents ahead of children in the
  // list.
  st.objects.push_back(go);
  if (j.contains("tag")) {
    if (!j["tag"].is_string()) return at() + ".tag: expected a string";
    go->tag = j["tag"].get<std::string>();
  }
  if (j.contains("layer")) {
    if (!ReadIntValue(j["layer"], go->layer)) return at() + ".layer: expected an integer";
  }
  if (j.contains("active")) {
    if (!j["active"].is_boolean()) return at() + ".active: expected true or false";
    go->SetActive(j["active"].get<bool>());
  }
  if (parent) go->transform().SetParent(parent, false);
  Vec3 v;
  if (j.contains("position")) {
    if (!ReadVec3(j["position"], v)) return at() + ".position: expected [x, y, z]";
    go->transform().SetLocalPosition(v);
  }
  // When both keys are present "rotation" wins, and "euler" is neither applied nor checked.
  if (j.contains("rotation")) {
    const json& r = j["rotation"];
    float q[4];
    if (!r.is_array() || r.size() != 4 || !ReadFloatValue(r[0], q[0]) || !ReadFloatValue(r[1], q[1]) ||
        !ReadFloatValue(r[2], q[2]) || !ReadFloatValue(r[3], q[3]))
      return at() + ".rotation: expected [x, y, z, w]";
    go->transform().SetLocalRotation(MakeQuat(q[0], q[1], q[2], q[3]));
  } else if (j.contains("euler")) {
    if (!ReadVec3(j["euler"], v)) return at() + ".euler: expected [x, y, z] in degrees";
    go->transform().SetLocalRotation(Euler(v));
  }
  if (j.contains("scale")) {
    if (!ReadVec3(j["scale"], v)) return at() + ".scale: expected [x, y, z]";
    go->transform().SetLocalScale(v);
  }
  if (j.contains("dontDestroyOnLoad")) {
    if (!j["dontDestroyOnLoad"].is_boolean()) return at() + ".dontDestroyOnLoad: expected true or false";
    if (j["dontDestroyOnLoad"].get<bool>()) {
      // Surviving objects move to another scene with their subtree; a child moved alone would be
      // in a different scene from its parent.
      if (parent) return at() + ".dontDestroyOnLoad: only a root object can survive loads";
      st.dontDestroy.push_back(go.get());
    }
  }

  if (j.contains("components")) {
    const json& comps = j["components"];
    if (!comps.is_array()) return at() + ".components: expected an array";
    const auto& reg = ComponentRegistry::Global();
    for (size_t i = 0; i < comps.size(); ++i) {
      const json& c = comps[i];
      const auto cw = [&] { return at() + ".components[" + std::to_string(i) + "]"; };
      if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) return cw() + ".type: expected a type name";
      const std::string type = c["type"].get<std::string>();
      const ComponentType* t = reg.Find(type);
      if (!t) return cw() + ": unknown component type \"" + type + "\"";
      auto comp = t->make();
      // The json type keeps keys sorted, so fields are set in alphabetical order whatever their
      // order in the document.
      for (auto& [k, val] : c.items()) {
        if (k == "type") continue;
        if (k == "enabled") {
          if (!val.is_boolean()) return cw() + " " + type + ".enabled: expected true or false";
          continue;
        }
        const FieldInfo* f = t->Field(k);
        if (!f) return cw() + " " + type + ": unknown field \"" + k + "\"";
        // The resolver goes along because a field may name an object that is not staged yet; such
        // references are bound in Instantiate.
        const std::string err = f->set(*comp, val, &st.refs);
        if (!err.empty()) return cw() + " " + type + "." + k + ": " + err;
      }
      // The loop above has already checked that this is a boolean. It is applied before Attach, so
      // the object receives the component in its final state.
      if (c.contains("enabled") && !c["enabled"].get<bool>()) comp->SetEnabled(false);
      go->Attach(std::move(comp));
    }
  }
  if (j.contains("children")) {
    const json& kids = j["children"];
    if (!kids.is_array()) return at() + ".children: expected an array";
    // Bounds the recursion. A root has depth 1, so an object at depth 64 may carry an empty
    // "children" array but no child.
    if (!kids.empty() && w.depth >= kMaxObjectDepth)
      return at() + ".children: objects nested deeper than " + std::to_string(kMaxObjectDepth) + " levels";
    for (size_t i = 0; i < kids.size(); ++i) {
      Where child{&w, i, nullptr, w.depth + 1};
      std::string e = StageObject(engine, kids[i], child, &go->transform(), st);
      if (!e.empty()) return e;
    }
  }
  return {};
}

// The staged objects by name, for the document's references: one look-up each, so a scene with a
// reference on every object loads in time proportional to its size.
class StagedNames {
 public:
  // Keeps every root of a name, not just the first, because Find tries each until one has the rest
  // of the path.
  explicit StagedNames(const Staging& st) {
    for (auto& go : st.objects) {
      first_.emplace(go->name, go.get());  // keeps the first of a name, in document order
      if (!go->transform().parent()) roots_[go->name].push_back(go.get());
    }
  }

  // An object by name, or by "root/child/..." path below a root of that name (the first root
  // that has the path).
  GameObject* Find(const std::string& path) const {
    // "Map/Ramp/Pad" looks for "Ramp/Pad" below each root called "Map". Text with a slash is
    // always taken as a path, even if an object has that very name.
    const size_t slash = path.find('/');
    if (slash == std::string::npos) {
      auto it = first_.find(path);
      return it == first_.end() ? nullptr : it->second;
    }
    auto it = roots_.find(path.substr(0, slash));
    if (it == roots_.end()) return nullptr;
    for (GameObject* root : it->second)
      if (Transform* t = root->transform().Find(path.substr(slash + 1))) return &t->gameObject();
    return nullptr;
  }

 private:
  std::unordered_map<std::string, GameObject*> first_;
  std::unordered_map<std::string, std::vector<GameObject*>> roots_;
};

}  // namespace

// Works in two halves: checking, staging and binding, where any error returns nullptr, then the
// commit, which has no refusal left.
Scene* SceneManager::Instantiate(const std::string& name, const json& doc, LoadSceneMode mode, std::string& error) {
  if (!doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array()) {
    error = "expected an object with an \"objects\" array";
    return nullptr;
  }
  for (auto& [k, v] : doc.items())
    if (k != "objects" && k != "comment") {
      error = "unknown key \"" + k + "\"";
      return nullptr;
    }
  Staging st;
  const json& objs = doc["objects"];
  for (size_t i = 0; i < objs.size(); ++i) {
    Where w{nullptr, i, nullptr, 1};
    error = StageObject(engine_, objs[i], w, nullptr, st);
    if (!error.empty()) return nullptr;
  }
  const StagedNames staged(st);
  for (auto& item : st.refs.items()) {
    GameObject* target = staged.Find(item.objectName);
    // Staged objects come first, so a name found both in the document and among the engine's
    // objects means the new one.
    if (!target) target = engine_.Find(item.objectName);
    if (!target) {
      error = "field \"" + item.where + "\": no object named \"" + item.objectName + "\"";
      return nullptr;
    }
    const std::string e = item.bind(target);
    if (!e.empty()) {
      error = "field \"" + item.where + "\" (\"" + item.objectName + "\"): " + e;
      return nullptr;
    }
  }

  // The document is sound: only now does anything change.
  if (mode == LoadSceneMode::Single) UnloadAllForSingle();
  scenes_.push_back(std::make_unique<Scene>(name, nextHandle_++));
  Scene* scene = scenes_.back().get();
  // Adopt gets a copy of each pointer, so the staging area also keeps the objects alive until this
  // function returns.
  for (auto& go : st.objects) Adopt(*scene, go);
  scene->loaded_ = true;
  ++scenesLoaded_;
  // An additive load leaves the active scene as it is.
  if (mode == LoadSceneMode::Single || !active_) active_ = scene;
  // Done before anything goes live, so start-up code already finds these objects in their final
  // scene.
  for (GameObject* go : st.dontDestroy) MoveToScene(*go, *dontDestroy_);
  // Every object is in its scene by now, so one going live can reach the others. It may also
  // destroy some of them, hence the check.
  for (auto& go : st.objects)
    if (!go->destroyed()) engine_.ObjectGoesLive(*go);
  // Walks a copy, so a callback may add or remove callbacks; one added here is first called for
  // the next scene.
  for (auto& cb : std::vector(sceneLoaded)) cb(*scene, mode);
  return scene;
}

Scene* SceneManager::LoadScene(std::string_view name, LoadSceneMode mode) {
  const std::string path = PathOf(name);
  std::string error;
  json doc = ReadDocument(path, error);
  Scene* s = nullptr;
  // An empty `error` is the only sign that reading worked; Instantiate fills the same string if it
  // refuses the document.
  if (error.empty()) s = Instantiate(std::string(name), doc, mode, error);
  if (!s) log::Error("scene \"{}\" ({}) refused: {}", name, path, error);
  return s;
}

Scene* SceneManager::LoadSceneFromJson(std::string_view name, std::string_view text, LoadSceneMode mode) {
  std::string error;
  json doc;
  if (!ParseJson(text, doc, error)) error = "broken JSON: " + error;
  Scene* s = nullptr;
  if (error.empty()) s = Instantiate(std::string(name), doc, mode, error);
  if (!s) log::Error("scene \"{}\" refused: {}", name, error);
  return s;
}

// The worker only reads and parses the file. Objects, components and fields are checked later by
// Instantiate, on the thread that calls PollAsync.
std::shared_ptr<AsyncLoad> SceneManager::LoadSceneAsync(std::string_view name, LoadSceneMode mode) {
  Pending p;
  p.name = std::string(name);
  p.mode = mode;
  p.op = std::make_shared<AsyncLoad>();
  // Makes progress() read 0.9 until the load is done, then 1.
  p.op->started_ = 1.f;
  const std::string path = PathOf(name);
  // Captures a copy of the path and nothing of the manager, so the worker shares no state with it.
  // A read error travels as an exception and comes out of get() in PollAsync.
  p.doc = std::async(std::launch::async, [path]() {
    std::string err;
    json d = ReadDocument(path, err);
    if (!err.empty()) throw std::runtime_error(err);
    return d;
  });
  auto op = p.op;
  pending_.push_back(std::move(p));
  return op;
}

void SceneManager::PollAsync() {
  if (pending_.empty()) return;
  // Takes the batch out first: a load requested by a callback below lands in pending_ and waits
  // for the next poll.
  auto batch = std::move(pending_);
  pending_.clear();
  for (auto& p : batch) {
    std::string error;
    json doc;
    try {
      // Blocks until the worker has finished, so the frame in which a scene goes in does not
      // depend on the speed of the disk.
      doc = p.doc.get();
    } catch (const std::exception& e) {
      error = e.what();
    }
    Scene* s = nullptr;
    if (error.empty()) s = Instantiate(p.name, doc, p.mode, error);
    if (!s) {
      log::Error("scene \"{}\" ({}) refused: {}", p.name, PathOf(p.name), error);
      p.op->failed_ = true;
      p.op->error_ = error;
    }
    // Set for refused loads too, and before the callback, which therefore sees isDone() true and
    // tells the outcome by failed().
    p.op->done_ = true;
    if (p.op->completed) p.op->completed(*p.op);
  }
}

}  // namespace vn
