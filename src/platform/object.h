#pragma once
// Scene objects: named, tagged game objects with a transform tree and components.
//
// Ownership: a scene owns its game objects, a game object owns its components. Everything else holds
// `Ref<T>`, a weak reference that reads as absent once its target is destroyed, so live singletons
// and registry fields never dangle.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "platform/math.h"
#include "platform/routine.h"

namespace vn {

class Engine;
class GameObject;
class Component;
class Scene;
class Collider;
struct Collision;

// Common base of everything a Ref can point at.
class Object : public std::enable_shared_from_this<Object> {
 public:
  virtual ~Object() = default;
  std::string name;
  // True once the engine has destroyed this object (Destroy takes effect at the end of the frame).
  bool destroyed() const { return destroyed_; }

 protected:
  friend class Engine;
  friend class GameObject;
  bool destroyed_ = false;
};

// Weak reference to an engine object. Reads as null once the object has been destroyed.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) { Reset(p); }  // NOLINT: implicit on purpose, registry fields are assigned plain pointers
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& o) : owner_(o.owner_), ptr_(o.ptr_) {}

  void Reset(T* p = nullptr) {
    ptr_ = p;
    owner_ = p ? static_cast<const Object*>(p)->weak_from_this() : std::weak_ptr<const Object>();
  }
  T* get() const {
    if (!ptr_ || owner_.expired() || static_cast<const Object*>(ptr_)->destroyed()) return nullptr;
    return ptr_;
  }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const Ref& o) const { return get() == o.get(); }
  bool operator==(const T* p) const { return get() == p; }

 private:
  template <class U>
  friend class Ref;
  std::weak_ptr<const Object> owner_;
  T* ptr_ = nullptr;
};

enum class Space { Self, World };

class Transform {
 public:
  explicit Transform(GameObject& owner) : owner_(owner) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  GameObject& gameObject() const { return owner_; }

  Vec3 localPosition() const { return localPosition_; }
  Quat localRotation() const { return localRotation_; }
  Vec3 localScale() const { return localScale_; }
  void SetLocalPosition(Vec3 p);
  void SetLocalRotation(Quat q);
  void SetLocalScale(Vec3 s);

  Vec3 position() const;
  Quat rotation() const;
  Vec3 lossyScale() const;
  void SetPosition(Vec3 p);
  void SetRotation(Quat q);
  void SetPositionAndRotation(Vec3 p, Quat q);

  // Degrees in [0, 360) of the world rotation's heading.
  float yaw() const { return YawOf(rotation()); }

  Vec3 forward() const { return rotation() * Vec3(0, 0, 1); }
  Vec3 right() const { return rotation() * Vec3(1, 0, 0); }
  Vec3 up() const { return rotation() * Vec3(0, 1, 0); }

  Vec3 TransformPoint(Vec3 local) const;
  Vec3 InverseTransformPoint(Vec3 world) const;
  Vec3 TransformDirection(Vec3 local) const { return rotation() * local; }
  Vec3 InverseTransformDirection(Vec3 world) const { return glm::inverse(rotation()) * world; }

  // Rotation about `axis` by `degrees`, in the object's own frame or the world's.
  void Rotate(Vec3 axis, float degrees, Space space = Space::Self);

  Transform* parent() const { return parent_; }
  // Reparents; with worldPositionStays the world pose is kept, otherwise the local pose.
  void SetParent(Transform* parent, bool worldPositionStays = true);
  const std::vector<Transform*>& children() const { return children_; }
  // Moves this transform to the front of its parent's children (drawn first, listed first).
  void SetAsFirstSibling();
  Transform* Find(std::string_view childPath) const;  // "a/b/c" below this transform
  bool IsChildOf(const Transform& other) const;
  Transform& root();

  // Hook for the physics world: called (once per change) when this transform or an ancestor moves.
  struct Listener {
    virtual ~Listener() = default;
    virtual void TransformMoved(Transform& t) = 0;
  };
  void SetListener(Listener* l) { listener_ = l; }

 private:
  friend class GameObject;
  friend class Engine;
  void Moved();
  void Detach();

  GameObject& owner_;
  Vec3 localPosition_{0.f};
  Quat localRotation_ = QuatIdentity();
  Vec3 localScale_{1.f};
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
  Listener* listener_ = nullptr;
};

// Base of all behaviour. Hooks follow the engine's frame order (see Engine::Frame).
class Component : public Object {
 public:
  ~Component() override;

  GameObject& gameObject() const { return *gameObject_; }
  Transform& transform() const;
  Engine& engine() const;

  bool enabled() const { return enabled_; }
  void SetEnabled(bool on);
  bool isActiveAndEnabled() const;
  const std::string& tag() const;
  bool CompareTag(std::string_view t) const;

  template <class T>
  T* GetComponent() const;

  // Lifecycle hooks.
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  // The base versions only tell the engine that this type has no such hook, so the frame loop
  // stops calling them; an override must not call them.
  virtual void FixedUpdate();
  virtual void Update();
  virtual void LateUpdate();
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnCollisionEnter(const Collision&) {}
  virtual void OnCollisionStay(const Collision&) {}
  virtual void OnCollisionExit(const Collision&) {}
  virtual void OnTriggerEnter(Collider&) {}
  virtual void OnTriggerStay(Collider&) {}
  virtual void OnTriggerExit(Collider&) {}

  // Named timers, cancelled with their component. Run on scaled time.
  void Invoke(std::string timerName, float delay, std::function<void()> fn);
  void InvokeRepeating(std::string timerName, float delay, float rate, std::function<void()> fn);
  void CancelInvoke(std::string_view timerName);
  void CancelInvoke();
  bool IsInvoking(std::string_view timerName) const;

  // Waiting routines. They run at once up to their first wait and stop when the component is
  // destroyed or its object is deactivated.
  RoutineId StartRoutine(Routine routine);
  void StopRoutine(RoutineId id);
  void StopAllRoutines();

  enum Hook : uint8_t { kFixedUpdate = 1, kUpdate = 2, kLateUpdate = 4 };
  bool hasHook(Hook h) const { return (hooks_ & h) != 0; }

 private:
  void DropHook(Hook h);

 public:

 private:
  friend class GameObject;
  friend class Engine;
  GameObject* gameObject_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool onEnabledCalled_ = false;  // OnEnable delivered and OnDisable still owed
  bool queuedStart_ = false;      // waiting in the engine's Start queue
  uint8_t hooks_ = kFixedUpdate | kUpdate | kLateUpdate;
};

class GameObject : public Object {
 public:
  GameObject(Engine& engine, std::string name);
  ~GameObject() override;

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }
  Engine& engine() const { return engine_; }
  Scene* scene() const { return scene_; }

  std::string tag = "Untagged";
  bool CompareTag(std::string_view t) const { return tag == t; }
  int layer = 0;

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const;
  void SetActive(bool on);

  template <class T, class... A>
  T* AddComponent(A&&... args) {
    auto c = std::make_shared<T>(std::forward<A>(args)...);
    T* raw = c.get();
    Attach(std::move(c));
    return raw;
  }
  // Adds an already made component (the scene loader uses this); runs Awake/OnEnable when live.
  Component* Attach(std::shared_ptr<Component> c);

  template <class T>
  T* GetComponent() const {
    for (auto& c : components_)
      if (!c->destroyed())
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (!c->destroyed())
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
  }
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (includeInactive || activeInHierarchy())
      if (auto* t = GetComponent<T>()) return t;
    for (Transform* ch : transform_.children())
      if (auto* t = ch->gameObject().template GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <class T>
  T* GetComponentInParent() const {
    for (const Transform* t = &transform_; t; t = t->parent())
      if (auto* c = t->gameObject().template GetComponent<T>()) return c;
    return nullptr;
  }
  const std::vector<std::shared_ptr<Component>>& components() const { return components_; }

 private:
  friend class Engine;
  friend class Scene;
  friend class SceneManager;
  friend class Transform;
  friend class Component;
  void PropagateActive(bool wasActive);

  Engine& engine_;
  Transform transform_;
  Scene* scene_ = nullptr;
  bool activeSelf_ = true;
  bool live_ = false;  // part of a loaded scene: hooks run
  std::vector<std::shared_ptr<Component>> components_;
};

template <class T>
T* Component::GetComponent() const {
  return gameObject_->GetComponent<T>();
}

}  // namespace vn
