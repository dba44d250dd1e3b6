#pragma once
// Scenes: documents in the scenes folder (NAME.json) loaded by name, single or additive, at once or
// in the background; objects marked to survive loads; one active scene.
//
// A document:
//   { "objects": [ { "name": "Player", "tag": "Player", "active": true, "layer": 0,
//                    "position": [x,y,z], "rotation": [x,y,z,w] | "euler": [x,y,z], "scale": [x,y,z],
//                    "dontDestroyOnLoad": false,
//                    "components": [ { "type": "CapsuleCollider", "radius": 0.5, ... } ],
//                    "children": [ ...objects... ] } ] }
// Component keys other than "type" and "enabled" are designer fields of the registered type.
// A document that does not parse, names an unknown type or field, or gives a field the wrong type is
// refused as a whole: nothing of it is created and the error names the document and the field.
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace vn {

class Engine;
class GameObject;

enum class LoadSceneMode { Single, Additive };

class Scene {
 public:
  Scene(std::string name, int handle) : name_(std::move(name)), handle_(handle) {}
  const std::string& name() const { return name_; }
  int handle() const { return handle_; }
  bool isLoaded() const { return loaded_; }
  // Objects without a parent, in document order.
  std::vector<GameObject*> GetRootGameObjects() const;
  const std::vector<std::shared_ptr<GameObject>>& objects() const { return objects_; }

 private:
  friend class SceneManager;
  friend class Engine;
  std::string name_;
  int handle_;
  bool loaded_ = false;
  bool unloading_ = false;  // being torn down whole: objects leave without a search each
  std::vector<std::shared_ptr<GameObject>> objects_;  // every object of the scene, parents first
};

// Result of a background load; done once the scene is in.
class AsyncLoad {
 public:
  bool isDone() const { return done_; }
  bool failed() const { return failed_; }
  const std::string& error() const { return error_; }
  float progress() const { return done_ ? 1.f : 0.9f * started_; }
  std::function<void(AsyncLoad&)> completed;

 private:
  friend class SceneManager;
  bool done_ = false, failed_ = false;
  float started_ = 0.f;
  std::string error_;
};

class SceneManager {
 public:
  explicit SceneManager(Engine& engine, std::string scenesDir);
  ~SceneManager();

  // Loads at once. On a refused document logs the error and returns nullptr; nothing changes.
  Scene* LoadScene(std::string_view name, LoadSceneMode mode = LoadSceneMode::Single);
  // Reads and checks the document on a worker thread; the scene goes in at the start of the next
  // frame (always the next one, so a replay sees the same frame).
  std::shared_ptr<AsyncLoad> LoadSceneAsync(std::string_view name, LoadSceneMode mode = LoadSceneMode::Single);
  // Loads a document given as JSON text (tools and tests).
  Scene* LoadSceneFromJson(std::string_view name, std::string_view text, LoadSceneMode mode);
  bool UnloadScene(std::string_view name);

  Scene* GetActiveScene() const { return active_; }
  const std::string& ActiveSceneName() const;
  bool SetActiveScene(Scene* s);
  Scene* GetSceneByName(std::string_view name) const;
  std::vector<Scene*> LoadedScenes() const;
  Scene& DontDestroyScene() { return *dontDestroy_; }
  // A background load is under way (it goes in at the start of the next frame).
  bool loading() const { return !pending_.empty(); }
  // How many scenes have gone in since the start: a change tells that new objects came.
  uint64_t scenesLoaded() const { return scenesLoaded_; }
  // Called after a scene has gone live (all Awake/OnEnable done).
  std::vector<std::function<void(Scene&, LoadSceneMode)>> sceneLoaded;
  const std::string& scenesDir() const { return scenesDir_; }
  std::string PathOf(std::string_view name) const;

  // Used by the engine.
  void PollAsync();
  void Adopt(Scene& s, std::shared_ptr<GameObject> go);
  void Release(GameObject& go);
  void MoveToScene(GameObject& go, Scene& to);
  void DestroyAll();

 private:
  struct Pending {
    std::string name;
    LoadSceneMode mode;
    std::future<nlohmann::json> doc;
    std::string readError;
    std::shared_ptr<AsyncLoad> op;
  };
  Scene* Instantiate(const std::string& name, const nlohmann::json& doc, LoadSceneMode mode, std::string& error);
  void UnloadAllForSingle();
  void TearDown(Scene& s);

  Engine& engine_;
  std::string scenesDir_;
  std::vector<std::unique_ptr<Scene>> scenes_;
  std::unique_ptr<Scene> dontDestroy_;
  Scene* active_ = nullptr;
  int nextHandle_ = 1;
  uint64_t scenesLoaded_ = 0;
  std::vector<Pending> pending_;
};

}  // namespace vn
