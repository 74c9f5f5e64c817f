/*
 * Turns the JSON that the Claude and Codex CLIs report about commands, agents, skills and MCP
 * servers into entries of a capability catalogue. Each reader walks its list leniently: elements
 * without a usable name are skipped, and a missing list becomes a note for the user, not an error.
 * Entries pass through add, which enforces the size limit and drops duplicates. The caller owns
 * the catalogue and can hand it to several readers in turn, so what is already in it decides what
 * a later one can still add.
 */
#include "engine/capabilities/catalog.h"

#include <algorithm>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "base/text.h"
#include "engine/base_names.h"
#include "engine/providers/fields.h"

namespace engine::capabilities {

// The limit counts code points, not bytes, so a cut never falls inside a valid character: "é"
// takes two bytes but counts once. A byte that does not decode counts as one character and is kept
// as it is.
std::string cut_text(std::string_view text) {
  std::size_t at = 0;
  for (std::size_t count = 0; count < k_max_text && at < text.size(); ++count) {
    std::optional<unicode::CodePoint> character = unicode::decode(text, at);
    at += character ? character->length : 1;
  }
  return std::string(text.substr(0, at));
}

// A member that is a string, cut to the text limit; empty otherwise.
static std::string member_text(const json::Value& value, std::string_view name) {
  const json::Value* found = providers::member(value, name);
  if (found == nullptr || !found->is_string())
    return {};
  return cut_text(found->get_ref<const std::string&>());
}

// Two absent paths match, while an absent one never matches a present one. Commands, which carry
// no path, are thus compared by kind and name alone.
static bool same_place(const std::optional<std::filesystem::path>& a, const std::optional<std::filesystem::path>& b) {
  if (!a || !b)
    return !a && !b;
  return protocol::same_path(*a, *b);
}

// Appends unless the catalogue is full or holds the same kind, name and place already; the first
// entry wins and a later description is lost. The limit is tested first, so even a duplicate
// offered to a full catalogue leaves the note.
void add(protocol::CapabilityCatalog& catalog, protocol::Capability capability) {
  if (catalog.entries.size() >= k_max_entries) {
    // Every entry beyond the limit comes through here, so the search keeps the note from being
    // repeated for each.
    if (std::find(catalog.notes.begin(), catalog.notes.end(), k_full_note) == catalog.notes.end())
      catalog.notes.emplace_back(k_full_note);
    return;
  }
  bool duplicate = std::any_of(catalog.entries.begin(), catalog.entries.end(), [&](const protocol::Capability& entry) {
    return entry.kind == capability.kind && entry.name == capability.name && same_place(entry.path, capability.path);
  });
  if (!duplicate)
    catalog.entries.push_back(std::move(capability));
}

// Steps by whole code points, so that white space beyond ASCII is found too. A byte that does not
// decode is stepped over and does not count as white space.
static bool holds_white_space(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    std::optional<unicode::CodePoint> character = unicode::decode(text, at);
    if (character && unicode::is_white_space(character->value))
      return true;
    at += character ? character->length : 1;
  }
  return false;
}

// A list element that is a string is taken whole; otherwise its "name".
static std::string element_name(const json::Value& element) {
  if (element.is_string())
    return element.get<std::string>();
  return member_text(element, "name");
}

// Collects into a catalogue of its own to reuse add's duplicate test. Only the entries are
// returned, in list order; anything but an array gives none.
std::vector<protocol::Capability> commands(const json::Value& list) {
  protocol::CapabilityCatalog found;
  if (!list.is_array())
    return {};
  for (const json::Value& element : list) {
    std::string name = element_name(element);
    // Leading slashes are dropped: "//review" becomes "review". An empty name and one made only of
    // slashes both give npos and are skipped.
    std::size_t slashes = name.find_first_not_of('/');
    if (slashes == std::string::npos)
      continue;
    name.erase(0, slashes);
    if (holds_white_space(name))
      continue;
    // Stop early: a full catalogue drops every further command anyway.
    if (found.entries.size() >= k_max_entries)
      break;
    add(found, protocol::Capability{.kind = protocol::CapabilityKind::Command,
                                    .name = std::move(name),
                                    .description = member_text(element, "description"),
                                    .path = std::nullopt,
                                    .enabled = true});
  }
  // The explicit move is needed because a member of a local object would otherwise be copied on
  // return.
  return std::move(found.entries);
}

// Commands and agents are read independently, so agents are still listed when the commands are
// missing. An empty command array counts as advertised and leaves no note.
void claude_commands(const json::Value& payload, protocol::CapabilityCatalog& catalog) {
  const json::Value* listed = providers::member(payload, "commands");
  if (listed != nullptr && listed->is_array()) {
    // The entries pass through add a second time because `catalog` may already hold others, which
    // count towards the limit and as duplicates.
    for (protocol::Capability& command : commands(*listed))
      add(catalog, std::move(command));
  } else {
    catalog.notes.emplace_back("Claude did not advertise commands during initialization.");
  }

  const json::Value* agents = providers::member(payload, "agents");
  if (agents == nullptr || !agents->is_array())
    return;
  for (const json::Value& agent : *agents) {
    std::string name = element_name(agent);
    if (name.empty())
      continue;
    add(catalog, protocol::Capability{.kind = protocol::CapabilityKind::Agent,
                                      .name = std::move(name),
                                      .description = member_text(agent, "description"),
                                      .path = std::nullopt,
                                      .enabled = false});
  }
}

// Discovery errors noted per folder: a broken skills folder can report one
// error per file.
static constexpr std::size_t k_max_skill_errors = 20;

// Each folder carries its own skills and errors, and either may be missing without affecting the
// other or the next folder.
void codex_skills(const json::Value& result, protocol::CapabilityCatalog& catalog) {
  const json::Value* folders = providers::member(result, "data");
  if (folders == nullptr || !folders->is_array()) {
    catalog.notes.emplace_back("Codex did not return a skill catalog.");
    return;
  }
  for (const json::Value& folder : *folders) {
    const json::Value* skills = providers::member(folder, "skills");
    if (skills != nullptr && skills->is_array()) {
      for (const json::Value& skill : *skills) {
        std::string name = member_text(skill, "name");
        const json::Value* path = providers::member(skill, "path");
        // A skill needs a name and an absolute path; one that lacks either is skipped without a
        // note.
        if (name.empty() || path == nullptr || !path->is_string() ||
            !path->get_ref<const std::string&>().starts_with("/"))
          continue;
        // Only a boolean true enables a skill. A missing member or the string "true" leaves it
        // listed but disabled.
        const json::Value* enabled = providers::member(skill, "enabled");
        add(catalog, protocol::Capability{.kind = protocol::CapabilityKind::Skill,
                                          .name = std::move(name),
                                          .description = member_text(skill, "description"),
                                          .path = std::filesystem::path(path->get<std::string>()),
                                          .enabled = enabled != nullptr && enabled->is_boolean() && enabled->get<bool>()});
      }
    }
    const json::Value* errors = providers::member(folder, "errors");
    if (errors == nullptr || !errors->is_array())
      continue;
    // The cap applies to each folder separately: 50 errors in one give 20 notes, and the next
    // folder starts afresh. add does not limit these notes.
    std::size_t count = std::min(errors->size(), k_max_skill_errors);
    for (std::size_t i = 0; i < count; ++i)
      catalog.notes.push_back("Skill discovery: " + member_text((*errors)[i], "message"));
  }
}

// The provider decides which members are read. Any provider but Codex and Claude leaves `servers`
// null and so gets the note that no status was reported.
void mcp(const json::Value& value, protocol::Provider provider, protocol::CapabilityCatalog& catalog) {
  bool codex = provider == protocol::Provider::Codex;
  bool claude = provider == protocol::Provider::Claude;
  const json::Value* servers = nullptr;
  if (codex || claude)
    servers = providers::member(value, codex ? "data" : "mcpServers");
  if (servers == nullptr || !servers->is_array()) {
    catalog.notes.emplace_back("The CLI did not report MCP status. No connection status was inferred.");
    return;
  }
  if (servers->empty())
    catalog.notes.emplace_back("The CLI reported no MCP servers.");
  for (const json::Value& server : *servers) {
    std::string name = member_text(server, "name");
    if (name.empty())
      continue;
    std::string description = member_text(server, codex ? "runtimeStatus" : "status");
    if (description.empty())
      description = "Connection status not reported";
    const json::Value* tools = providers::member(server, "tools");
    // Tools may come as an object or an array, and size counts the members of either: "connected"
    // with three becomes "connected · 3 tools". The count is added after member_text has cut the
    // status, so a long status cannot push it out.
    if (tools != nullptr && (tools->is_object() || tools->is_array()))
      description += fmt::format(" · {} tools", tools->size());
    add(catalog, protocol::Capability{.kind = protocol::CapabilityKind::Mcp,
                                      .name = std::move(name),
                                      .description = std::move(description),
                                      .path = std::nullopt,
                                      .enabled = false});
  }
}

}  // namespace engine::capabilities
