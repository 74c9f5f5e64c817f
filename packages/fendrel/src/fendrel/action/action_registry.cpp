// Filling the action registry.
#include "fendrel/action/action_registry.h"

#include <fmt/format.h>

#include "fendrel/util/fatal.h"

namespace fendrel {

// Writes a kind's build and schema functions under its name and again under each alias, so a
// lookup by an old name needs no extra step. The type, notes and descriptions are tied to the main
// name alone.
void ActionRegistry::add(const ActionDescriptor& descriptor) {
  if (m_builders_by_name.contains(descriptor.name))
    fatal(fmt::format("Action with name `{}` already registered (it might be registered as a deprecated alias).",
                      descriptor.name));
  ActionData data{descriptor.build, descriptor.action_json_schema};
  // The name goes in before the aliases are checked, so an alias equal to its own kind's name, or
  // listed twice, is fatal too.
  m_builders_by_name.emplace(descriptor.name, data);

  for (std::string_view alias : descriptor.deprecated_aliases) {
    if (m_builders_by_name.contains(alias))
      fatal(fmt::format("Action with name `{}` already registered. `{}` is given as a deprecated alias of action `{}`.",
                        alias, alias, descriptor.name));
    m_builders_by_name.emplace(alias, data);
    m_alias_targets.emplace(alias, descriptor.name);
    // Aliases a and b of kind k give the list a, b, k.
    m_name_list.push_back(alias);
  }

  m_names_by_type.emplace(descriptor.type_id, descriptor.name);
  m_name_list.push_back(descriptor.name);
  if (descriptor.deprecation_note)
    m_deprecation_notes.emplace(descriptor.name, *descriptor.deprecation_note);
  if (descriptor.description)
    m_descriptions.emplace(descriptor.name, *descriptor.description);
}

void register_fendrel_actions(ActionRegistry& registry) {
  registry.add<NoAction>();
  registry.add<Unbind>();
}

}  // namespace fendrel
