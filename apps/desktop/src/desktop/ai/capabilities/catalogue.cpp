// The capability catalogue of the selected conversation's agent and folder:
// asking the engine for it, whether it is current, and using an entry.
#include "desktop/ai/capabilities/capabilities.h"

#include <algorithm>
#include <memory>
#include <string>

#include "desktop/ai/accounts/registry.h"
#include "desktop/ai/ai.h"
#include "desktop/ai/composer/composer.h"
#include "desktop/commands/actions.h"
#include "fendrel/window/window.h"

namespace desktop::ai {

namespace protocol = engine::protocol;

namespace {

char capability_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether `search` (already lower-cased) occurs in `text` lower-cased. Each
// byte is lowered as it is compared: a copy of every name, description and
// path per keystroke was most of the filter's time.
bool contains_lowered(std::string_view text, std::string_view search) {
  return std::search(text.begin(), text.end(), search.begin(), search.end(),
                     [](char a, char b) { return capability_lower(a) == b; }) != text.end() ||
         search.empty();
}

}  // namespace

std::vector<std::size_t> capabilities::rows(const protocol::CapabilityCatalog& catalog, protocol::CapabilityKind kind,
                                            std::string_view search) {
  std::vector<std::size_t> indexes;
  for (std::size_t i = 0; i < catalog.entries.size(); ++i) {
    const protocol::Capability& entry = catalog.entries[i];
    if (entry.kind != kind)
      continue;
    if (search.empty() || contains_lowered(entry.name, search) || contains_lowered(entry.description, search) ||
        (entry.path && contains_lowered(entry.path->native(), search)))
      indexes.push_back(i);
  }
  return indexes;
}

float capabilities::row_height(const protocol::Capability& capability, bool first) {
  float height = 38.0f;
  if (!capability.description.empty())
    height += 18.0f;
  if (capability.path)
    height += 18.0f;
  return first ? height : height + 1.0f;
}

void Ai::check_capabilities(Cx& cx) {
  if (selected >= threads.size())
    return;
  const Thread& thread = threads[selected];
  const std::filesystem::path folder = thread_directory(thread);
  if (capabilities.checking && capabilities.provider == thread.provider &&
      accounts::same_folder(capabilities.folder, folder))
    return;
  ++capabilities.check;
  capabilities.checking = true;
  capabilities.provider = thread.provider;
  capabilities.folder = folder;
  capabilities.catalog = {};
  protocol::command::CheckCapabilities command;
  command.page = page.id();
  command.check = capabilities.check;
  command.provider = thread.provider;
  command.cwd = folder;
  if (base::Result<void> sent = page.send(std::move(command)); !sent) {
    capabilities.checking = false;
    capabilities.catalog.notes.push_back(sent.error().message);
  }
  cx.notify();
}

bool Ai::capabilities_current(const fendrel::App&) const {
  if (selected >= threads.size() || !capabilities.folder)
    return false;
  const Thread& thread = threads[selected];
  return capabilities.provider == thread.provider &&
         accounts::same_folder(capabilities.folder, thread_directory(thread));
}

void Ai::use_capability(const protocol::Capability& capability, fendrel::Window& window, Cx& cx) {
  if (selected >= threads.size() || !capability.enabled)
    return;
  const Thread& thread = threads[selected];
  if (thread.archived || thread.creating_worktree || !capabilities_current(cx.app()))
    return;
  if (capability.kind == protocol::CapabilityKind::Command && thread.provider == protocol::Provider::Claude) {
    insert_command(capability.name, window, cx);
  } else if (capability.kind == protocol::CapabilityKind::Skill && thread.provider == protocol::Provider::Codex) {
    if (capability.path) {
      protocol::Attachment skill;
      skill.name = capability.name;
      skill.path = *capability.path;
      skill.kind = protocol::AttachmentKind::Skill;
      add_context(thread.id, std::move(skill), cx);
    }
  } else {
    return;
  }
  window.dispatch_action(std::make_unique<commands::ShowAi>(), cx.app());
  cx.notify();
}

// A slash and the name go in front of the text, unless its first word
// already is that command.
void Ai::insert_command(std::string_view name, fendrel::Window& window, Cx& cx) {
  if (selected >= threads.size())
    return;
  Thread& thread = threads[selected];
  const std::string command = "/" + std::string(name);
  const std::string text = thread.composer.read(cx.app()).text().to_string();
  // The first word after any leading white space; a draft of white space
  // alone counts as empty.
  constexpr std::string_view k_blanks = " \t\r\n\f\v";
  const std::string_view words =
      std::string_view(text).substr(std::min(text.size(), text.find_first_not_of(k_blanks)));
  const std::string_view first = words.substr(0, std::min(words.size(), words.find_first_of(k_blanks)));
  thread.action.reset();
  if (first == command)
    return;
  const std::string value = words.empty() ? command + " " : command + " " + text;
  thread.composer.update(cx.app(), [&](Composer& composer, fendrel::Context<Composer>& icx) {
    composer.set_value(value, window, icx);
  });
}

}  // namespace desktop::ai
