#pragma once
// Component types by name, with their designer fields, so that scene documents (and tools such as
// velonaut-sim) can create components and set their fields from JSON.
//
//   registry.Register<Jumper>("Jumper")
//       .Field("height", &Jumper::height)
//       .Field("target", &Jumper::target)                      // Ref<GameObject>: an object name
//       .Field("settings.power", [](Jumper& j) -> float& { return j.settings.power; });
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/object.h"

namespace vn {

using json = nlohmann::json;

// Names of the members of an enumeration, for fields and text parsing. Specialise per enum:
//   template <> struct EnumNames<Mode> { static constexpr std::array names{"A", "B"}; };
template <class E>
struct EnumNames;

template <class E, class = void>
struct HasEnumNames : std::false_type {};
template <class E>
struct HasEnumNames<E, std::void_t<decltype(EnumNames<E>::names)>> : std::true_type {};

template <class E>
std::string_view EnumName(E v) {
  const auto& n = EnumNames<E>::names;
  const auto i = static_cast<size_t>(v);
  return i < n.size() ? std::string_view(n[i]) : std::string_view();
}

// Reads a number that a float holds; false (and `out` untouched) for anything else, including a
// number beyond the float range (3e39 would become infinity and poison every sum it enters).
inline bool ReadFloatValue(const nlohmann::json& j, float& out) {
  if (!j.is_number()) return false;
  // Past this a double rounds to infinity; below it, to a finite float (3.4028235e38, the
  // shortest text of the largest float, lies a little above it and reads back as that float).
  constexpr double kRoundsToFinite = static_cast<double>(std::numeric_limits<float>::max()) + 0x1p103;
  const double d = j.get<double>();
  if (!(std::fabs(d) < kRoundsToFinite)) return false;
  out = static_cast<float>(d);
  return true;
}

// Reads a whole number that an int holds; false (and `out` untouched) for anything else. The JSON
// library would cut 4294967296 to 0 without a word.
inline bool ReadIntValue(const nlohmann::json& j, int& out) {
  if (!j.is_number_integer()) return false;
  if (j.is_number_unsigned()) {
    if (j.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int>::max())) return false;
  } else {
    const int64_t v = j.get<int64_t>();
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
  }
  out = j.get<int>();
  return true;
}

// Reads [x, y, z]; false (and `out` untouched) for anything else.
inline bool ReadVec3(const nlohmann::json& j, Vec3& out) {
  Vec3 v;
  if (!j.is_array() || j.size() != 3 || !ReadFloatValue(j[0], v.x) || !ReadFloatValue(j[1], v.y) ||
      !ReadFloatValue(j[2], v.z))
    return false;
  out = v;
  return true;
}

// Parses a member name; returns false when `text` names no member.

template <class E>
bool TryParseEnum(std::string_view text, E& out, bool ignoreCase = false) {
  const auto& n = EnumNames<E>::names;
  for (size_t i = 0; i < n.size(); ++i) {
    std::string_view m = n[i];
    bool eq = m.size() == text.size();
    for (size_t k = 0; eq && k < m.size(); ++k) {
      char a = m[k], b = text[k];
      if (ignoreCase) {
        a = static_cast<char>(std::tolower(static_cast<unsigned char>(a)));
        b = static_cast<char>(std::tolower(static_cast<unsigned char>(b)));
      }
      eq = a == b;
    }
    if (eq) {
      out = static_cast<E>(i);
      return true;
    }
  }
  return false;
}

// Deferred object references of one load: resolved once every object of the document exists.
class RefResolver {
 public:
  using Bind = std::function<std::string(GameObject*)>;  // returns an error text or ""
  void Add(std::string objectName, std::string where, Bind bind) {
    items_.push_back({std::move(objectName), std::move(where), std::move(bind)});
  }
  struct Item {
    std::string objectName;
    std::string where;
    Bind bind;
  };
  const std::vector<Item>& items() const { return items_; }

 private:
  std::vector<Item> items_;
};

struct FieldInfo {
  std::string name;
  std::string kind;  // what the JSON value must be, for error texts
  // Sets the field from JSON; returns "" or an error text.
  std::function<std::string(Component&, const json&, RefResolver*)> set;
  std::function<json(const Component&)> get;
};

struct ComponentType {
  std::string name;
  const std::type_info* type = nullptr;
  std::function<std::shared_ptr<Component>()> make;
  std::vector<FieldInfo> fields;
  const FieldInfo* Field(std::string_view n) const {
    for (auto& f : fields)
      if (f.name == n) return &f;
    return nullptr;
  }
};

namespace detail {

template <class M, class = void>
struct FieldCodec;

template <>
struct FieldCodec<float> {
  static constexpr const char* kind = "a number";
  static std::string Set(float& m, const json& j, RefResolver*, const std::string&) {
    if (!j.is_number()) return "expected a number";
    if (!ReadFloatValue(j, m)) return j.dump() + " is beyond the range of a float";
    return {};
  }
  static json Get(const float& m) { return m; }
};
template <>
struct FieldCodec<int> {
  static constexpr const char* kind = "an integer";
  static std::string Set(int& m, const json& j, RefResolver*, const std::string&) {
    if (!j.is_number_integer()) return "expected an integer";
    if (!ReadIntValue(j, m)) return j.dump() + " is beyond the range of an integer";
    return {};
  }
  static json Get(const int& m) { return m; }
};
template <>
struct FieldCodec<bool> {
  static constexpr const char* kind = "true or false";
  static std::string Set(bool& m, const json& j, RefResolver*, const std::string&) {
    if (!j.is_boolean()) return "expected true or false";
    m = j.get<bool>();
    return {};
  }
  static json Get(const bool& m) { return m; }
};
template <>
struct FieldCodec<std::string> {
  static constexpr const char* kind = "a string";
  static std::string Set(std::string& m, const json& j, RefResolver*, const std::string&) {
    if (!j.is_string()) return "expected a string";
    m = j.get<std::string>();
    return {};
  }
  static json Get(const std::string& m) { return m; }
};
template <>
struct FieldCodec<Vec3> {
  static constexpr const char* kind = "[x, y, z]";
  static std::string Set(Vec3& m, const json& j, RefResolver*, const std::string&) {
    return ReadVec3(j, m) ? std::string() : std::string("expected [x, y, z]");
  }
  static json Get(const Vec3& m) { return json::array({m.x, m.y, m.z}); }
};
template <>
struct FieldCodec<Vec2> {
  static constexpr const char* kind = "[x, y]";
  static std::string Set(Vec2& m, const json& j, RefResolver*, const std::string&) {
    Vec2 v;
    if (!j.is_array() || j.size() != 2 || !ReadFloatValue(j[0], v.x) || !ReadFloatValue(j[1], v.y))
      return "expected [x, y]";
    m = v;
    return {};
  }
  static json Get(const Vec2& m) { return json::array({m.x, m.y}); }
};
template <>
struct FieldCodec<Quat> {
  static constexpr const char* kind = "[x, y, z, w]";
  static std::string Set(Quat& m, const json& j, RefResolver*, const std::string&) {
    float q[4];
    if (!j.is_array() || j.size() != 4) return "expected [x, y, z, w]";
    for (size_t i = 0; i < 4; ++i)
      if (!ReadFloatValue(j[i], q[i])) return "expected [x, y, z, w]";
    m = MakeQuat(q[0], q[1], q[2], q[3]);
    return {};
  }
  static json Get(const Quat& m) { return json::array({m.x, m.y, m.z, m.w}); }
};
template <class E>
struct FieldCodec<E, std::enable_if_t<std::is_enum_v<E> && HasEnumNames<E>::value>> {
  static constexpr const char* kind = "a member name";
  static std::string Set(E& m, const json& j, RefResolver*, const std::string&) {
    if (j.is_string()) {
      if (TryParseEnum(j.get<std::string>(), m)) return {};
      return "'" + j.get<std::string>() + "' is not a member";
    }
    if (j.is_number_integer()) {
      int v = -1;
      if (ReadIntValue(j, v) && v >= 0 && static_cast<size_t>(v) < EnumNames<E>::names.size()) {
        m = static_cast<E>(v);
        return {};
      }
      return "value out of range";
    }
    return "expected a member name";
  }
  static json Get(const E& m) { return std::string(EnumName(m)); }
};
template <class T>
struct FieldCodec<std::vector<T>> {
  static constexpr const char* kind = "an array";
  static std::string Set(std::vector<T>& m, const json& j, RefResolver* r, const std::string& where) {
    if (!j.is_array()) return "expected an array";
    std::vector<T> out(j.size());
    for (size_t i = 0; i < j.size(); ++i) {
      std::string e = FieldCodec<T>::Set(out[i], j[i], r, where + "[" + std::to_string(i) + "]");
      if (!e.empty()) return "[" + std::to_string(i) + "]: " + e;
    }
    m = std::move(out);
    return {};
  }
  static json Get(const std::vector<T>& m) {
    json a = json::array();
    for (auto& e : m) a.push_back(FieldCodec<T>::Get(e));
    return a;
  }
};
// Ref<GameObject> or Ref<SomeComponent>: the name (or "parent/child" path) of an object; for a
// component type, that object's component of the type. null clears the reference.
template <class T>
struct FieldCodec<Ref<T>> {
  static constexpr const char* kind = "an object name";
  static std::string Set(Ref<T>& m, const json& j, RefResolver* r, const std::string& where) {
    if (j.is_null()) {
      m.Reset();
      return {};
    }
    if (!j.is_string()) return "expected an object name";
    if (!r) return "object references can only be set while loading a scene";
    Ref<T>* slot = &m;
    r->Add(j.get<std::string>(), where, [slot](GameObject* go) -> std::string {
      if constexpr (std::is_same_v<T, GameObject>) {
        slot->Reset(go);
      } else {
        T* c = go->GetComponent<T>();
        if (!c) return "the object has no " + std::string(typeid(T).name()) + " component";
        slot->Reset(c);
      }
      return {};
    });
    return {};
  }
  static json Get(const Ref<T>& m) {
    if (!m) return nullptr;
    if constexpr (std::is_same_v<T, GameObject>)
      return m->name;
    else
      return m->gameObject().name;
  }
};

}  // namespace detail

template <class T>
class TypeBuilder {
 public:
  explicit TypeBuilder(ComponentType& t) : t_(t) {}

  template <class M>
  TypeBuilder& Field(std::string name, M T::*member) {
    return Field(std::move(name), [member](T& c) -> M& { return c.*member; });
  }
  // `access(T&)` returns a reference to the field (for nested settings objects).
  template <class Access, class = std::enable_if_t<std::is_invocable_v<Access, T&>>>
  TypeBuilder& Field(std::string name, Access access) {
    using M = std::remove_reference_t<std::invoke_result_t<Access, T&>>;
    using Codec = detail::FieldCodec<M>;
    FieldInfo f;
    f.name = name;
    f.kind = Codec::kind;
    f.set = [access, name](Component& c, const json& j, RefResolver* r) {
      return Codec::Set(std::invoke(access, static_cast<T&>(c)), j, r, name);
    };
    f.get = [access](const Component& c) { return Codec::Get(std::invoke(access, const_cast<T&>(static_cast<const T&>(c)))); };
    t_.fields.push_back(std::move(f));
    return *this;
  }

 private:
  ComponentType& t_;
};

class ComponentRegistry {
 public:
  static ComponentRegistry& Global();

  template <class T>
  TypeBuilder<T> Register(std::string name) {
    auto& t = types_[name];
    t.name = name;
    t.fields.clear();
    t.type = &typeid(T);
    t.make = [] { return std::static_pointer_cast<Component>(std::make_shared<T>()); };
    return TypeBuilder<T>(t);
  }
  const ComponentType* Find(std::string_view name) const;
  // The registered type of a live component (by exact dynamic type), or nullptr.
  const ComponentType* TypeOf(const Component& c) const;
  std::vector<std::string> Names() const;

 private:
  std::map<std::string, ComponentType, std::less<>> types_;
};

// Registers the engine's own component types (colliders, bodies, UI widgets). Idempotent.
void RegisterPlatformComponents(ComponentRegistry& r);

}  // namespace vn
