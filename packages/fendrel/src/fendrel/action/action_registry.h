// The registry of action kinds: every kind's name, its constructor from JSON
// and its schema, filled at start-up by explicit registration calls.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "fendrel/action/action.h"

namespace fendrel {

// The registration record of one kind. Plain value.
struct ActionDescriptor {
  std::string_view name;
  ActionBuildFn build;
  ActionSchemaFn action_json_schema;
  // Older names under which the kind is also registered.
  std::span<const std::string_view> deprecated_aliases;
  TypeId type_id;
  std::optional<std::string_view> deprecation_note;
  std::optional<std::string_view> description;
};

// The record of kind A, from the static members its shape gives it.
template <class A>
ActionDescriptor action_descriptor() {
  return ActionDescriptor{
      .name = A::k_name,
      .build = &A::build,
      .action_json_schema = ActionSchemaFn{A::action_json_schema},
      .deprecated_aliases = A::k_deprecated_aliases,
      .type_id = TypeId::of<A>(),
      .deprecation_note = A::k_deprecation_note,
      .description = A::k_description,
  };
}

// What the registry keeps per name. Plain value.
struct ActionData {
  ActionBuildFn build;
  ActionSchemaFn action_json_schema;
};

// Every registered kind. The application builds one while it is created, by
// calling each module's `register_*_actions`, and shares it read-only with
// every dispatch tree afterwards. Names are static texts of the program; the
// registry owns none of them.
//
// Threading: main-thread-only.
class ActionRegistry {
 public:
  ActionRegistry() = default;
  ActionRegistry(const ActionRegistry&) = delete;
  ActionRegistry& operator=(const ActionRegistry&) = delete;

  // Adds one kind under its name and its deprecated aliases. A name or alias
  // that is already registered is fatal: "Action with name `{}` already
  // registered (it might be registered as a deprecated alias)." or "Action
  // with name `{}` already registered. `{}` is given as a deprecated alias of
  // action `{}`.".
  void add(const ActionDescriptor& descriptor);
  template <class A>
  void add() {
    add(action_descriptor<A>());
  }

  // Name and alias → the kind's functions.
  const std::unordered_map<std::string_view, ActionData>& builders_by_name() const { return m_builders_by_name; }
  const std::unordered_map<TypeId, std::string_view>& names_by_type() const { return m_names_by_type; }
  // Every name and alias, each kind's aliases before its name, kinds in the
  // order they were added.
  std::span<const std::string_view> name_list() const { return m_name_list; }
  // Alias → the kind's name.
  const std::unordered_map<std::string_view, std::string_view>& alias_targets() const { return m_alias_targets; }
  const std::unordered_map<std::string_view, std::string_view>& deprecation_notes() const {
    return m_deprecation_notes;
  }
  const std::unordered_map<std::string_view, std::string_view>& descriptions() const { return m_descriptions; }

 private:
  std::unordered_map<std::string_view, ActionData> m_builders_by_name;
  std::unordered_map<TypeId, std::string_view> m_names_by_type;
  std::vector<std::string_view> m_name_list;
  std::unordered_map<std::string_view, std::string_view> m_alias_targets;
  std::unordered_map<std::string_view, std::string_view> m_deprecation_notes;
  std::unordered_map<std::string_view, std::string_view> m_descriptions;
};

// The framework's own kinds: `NoAction` and `Unbind`.
void register_fendrel_actions(ActionRegistry& registry);

}  // namespace fendrel
