// Actions: named command objects that key bindings, menus and buttons
// dispatch; the three shapes an action kind takes; and the framework's two
// kinds that key matching treats specially, `NoAction` and `Unbind`.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include <fmt/format.h>

#include "base/json/forward.h"
#include "base/result.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel/util/type_id.h"

namespace fendrel {

class Action;

// Actions are held boxed: a binding, a menu item or a dispatch owns its copy.
using BoxedAction = std::unique_ptr<Action>;

// A kind's constructor from JSON (the value is only read) and the JSON schema
// of its data, when it has data to describe.
using ActionBuildFn = base::Result<BoxedAction> (*)(const base::json::Value& value);
using ActionSchemaFn = std::optional<base::json::Value> (*)();

// One action of some kind. A kind is a C++ type deriving from one of the
// three shape templates below, which write these operations for it.
//
// Threading: thread-compatible (a value; the dispatch code uses actions on
// the main thread).
class Action {
 public:
  virtual ~Action();

  // The same for every action of one kind and different between kinds.
  virtual TypeId type_id() const = 0;
  virtual BoxedAction boxed_clone() const = 0;
  // The same kind and, for kinds with fields, equal fields.
  virtual bool partial_eq(const Action& other) const = 0;
  // The kind's name, "namespace::Kind"; fixed for the kind.
  virtual std::string_view name() const = 0;

 protected:
  Action() = default;
  Action(const Action&) = default;
  Action& operator=(const Action&) = default;
};

// `action` as kind A, or null when it is of another kind.
template <class A>
const A* action_cast(const Action& action) {
  return action.type_id() == TypeId::of<A>() ? static_cast<const A*>(&action) : nullptr;
}

// Kinds without JSON data share this schema function: it gives none.
std::optional<base::json::Value> no_action_json_schema();

namespace detail {

// What every shape has in common. `Derived` declares its name as
// `static constexpr std::string_view k_name` and may set `k_description`.
template <class Derived>
class ActionKind : public Action {
 public:
  TypeId type_id() const final { return TypeId::of<Derived>(); }
  BoxedAction boxed_clone() const final { return std::make_unique<Derived>(self()); }
  std::string_view name() const final { return Derived::k_name; }

  static constexpr std::optional<std::string_view> k_description = std::nullopt;
  static constexpr std::optional<std::string_view> k_deprecation_note = std::nullopt;
  static constexpr std::span<const std::string_view> k_deprecated_aliases = {};

 protected:
  const Derived& self() const { return static_cast<const Derived&>(*this); }
};

}  // namespace detail

// A kind without fields ("tavrolith::ShowAi"): any JSON value builds it,
// every two actions of the kind are equal. Actions of every shape are values,
// thread-compatible like `Action`.
template <class Derived>
class UnitAction : public detail::ActionKind<Derived> {
 public:
  bool partial_eq(const Action& other) const final { return other.type_id() == TypeId::of<Derived>(); }

  static base::Result<BoxedAction> build(const base::json::Value&) { return std::make_unique<Derived>(); }
  static constexpr ActionSchemaFn action_json_schema = &no_action_json_schema;
};

// A kind with fields that JSON cannot give ("ui::Confirm"): building it from
// JSON fails with "<name> cannot be built from JSON". `Derived` defines ==.
template <class Derived>
class DataAction : public detail::ActionKind<Derived> {
 public:
  bool partial_eq(const Action& other) const final {
    const Derived* same = action_cast<Derived>(other);
    return same && this->self() == *same;
  }

  static base::Result<BoxedAction> build(const base::json::Value&) {
    return base::failure(fmt::format("{} cannot be built from JSON", Derived::k_name));
  }
  static constexpr ActionSchemaFn action_json_schema = &no_action_json_schema;
};

// A kind whose fields are read from JSON. `Derived` defines ==, and
// `build` and `action_json_schema` as static functions.
template <class Derived>
class JsonDataAction : public detail::ActionKind<Derived> {
 public:
  bool partial_eq(const Action& other) const final {
    const Derived* same = action_cast<Derived>(other);
    return same && this->self() == *same;
  }
};

// Bound to keystrokes, hides the bindings of lower precedence for the same
// keystrokes (up to its rank, when it has one). Dispatching it does nothing.
class NoAction final : public UnitAction<NoAction> {
 public:
  static constexpr std::string_view k_name = "velmar::NoAction";
  static constexpr std::optional<std::string_view> k_description =
      "Action with special handling which unbinds the keybinding this is associated with,\n"
      "if it is the highest precedence match.";
};

// Bound to keystrokes, removes the bindings of lower precedence for the same
// keystrokes that dispatch the action named `action_name`, in any context.
// In JSON it is the name as a string.
class Unbind final : public JsonDataAction<Unbind> {
 public:
  static constexpr std::string_view k_name = "velmar::Unbind";
  static constexpr std::optional<std::string_view> k_description =
      "Action with special handling which unbinds later bindings for the same keystrokes when they\n"
      "dispatch the named action, regardless of that action's context.\n"
      "\n"
      "In keymap JSON this is written as:\n"
      "\n"
      "`[\"velmar::Unbind\", \"input::Enter\"]`";

  Unbind() = default;
  explicit Unbind(SharedString action_name) : m_action_name(std::move(action_name)) {}

  const SharedString& action_name() const { return m_action_name; }

  // A JSON string gives the name; any other value fails with the JSON
  // reader's invalid-type error ("invalid type: null, expected a string").
  static base::Result<BoxedAction> build(const base::json::Value& value);
  // A string with the kind's description.
  static std::optional<base::json::Value> action_json_schema();

  friend bool operator==(const Unbind& a, const Unbind& b) { return a.m_action_name == b.m_action_name; }

 private:
  SharedString m_action_name;
};

}  // namespace fendrel
