// The shortcut table, the keymap's rebuild and the key texts.
#include "desktop/commands/shortcuts.h"

#include <algorithm>
#include <array>
#include <utility>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "base/text.h"
#include "desktop/commands/actions.h"
#include "desktop/palette/palette.h"
#include "fendrel/app/app.h"
#include "fendrel/keymap/keymap.h"
#include "fendrel/platform/keystroke.h"

namespace desktop::commands::shortcuts {

namespace {

using fendrel::KeyBinding;

// Holds the table of shortcuts a user can change and turns it, with the overrides applied, into
// key bindings and into the key texts shown for commands. `bind` resets the keymap to the bindings
// it captured on its first call, adds the fixed keys and then the table, and saves the overrides
// as an application global. The key texts read that global, so they show the defaults until `bind`
// has run. Binding and labelling share one parser, which decides what counts as a single
// keystroke.
constexpr Row k_shortcut_workspace[] = {
    {"open-project", "Open project", "secondary-o", &app<OpenProject>},
    {"close-project", "Close project", "secondary-shift-w", &app<CloseProject>},
    {"project-menu", "Project menu", "secondary-t", &app<ProjectMenu>},
    {"next-project", "Next project", "ctrl-tab", &app<NextProject>},
    {"previous-project", "Previous project", "ctrl-shift-tab", &app<PreviousProject>},
    {"new-window", "New window", "secondary-shift-n", &app<NewWindow>},
    {"move-project", "Move project to new window", "", &app<MoveProject>},
    {"toggle-sidebar", "Toggle sidebar", "secondary-b", &app<ToggleSidebar>},
    {"show-ai", "Show AI", "secondary-1", &app<ShowAi>},
    {"show-files", "Show Files", "secondary-2", &app<ShowFiles>},
    {"show-terminal", "Show Terminal", "secondary-3", &app<ShowTerminal>},
    {"show-git", "Show Git", "secondary-4", &app<ShowGit>},
    {"show-ai-settings", "Show AI settings", "secondary-5", &app<ShowAiSettings>},
    {"open-settings", "Open settings", "secondary-,", &app<ShowSettings>},
    {"toggle-dark-mode", "Switch light and dark", "", &app<ToggleDarkMode>},
};

constexpr Row k_shortcut_files[] = {
    {"find-file", "Find file", "secondary-p", &app<FindFile>},
    {"find-text", "Find in files", "secondary-shift-f", &app<FindText>},
    {"save-file", "Save file", "secondary-s", &app<SaveFile>},
    {"close-file", "Close file", "secondary-w", &app<CloseFile>},
    {"refresh-files", "Refresh files", "f5", &app<RefreshFiles>},
};

constexpr Row k_shortcut_threads[] = {
    {"new-thread", "New thread", "secondary-n", &app<NewThread>},
    {"search-threads", "Search threads", "secondary-k", &app<SearchThreads>},
    {"find-in-thread", "Find in thread", "secondary-f", &app<FindInThread>},
    {"previous-thread", "Previous thread", "alt-up", &thread<PreviousThread>},
    {"next-thread", "Next thread", "alt-down", &thread<NextThread>},
    {"thread-back", "Go back", "alt-left", &thread<ThreadBack>},
    {"thread-forward", "Go forward", "alt-right", &thread<ThreadForward>},
};

// `bind` adds bindings in this order and `find_row` searches in it. Ids have to be unique across
// all groups: a lookup stops at the first match, while an override applies to every row with its
// id.
constexpr Group k_shortcut_groups[] = {
    {"Workspace", k_shortcut_workspace},
    {"Files", k_shortcut_files},
    {"Threads", k_shortcut_threads},
};

// The commands whose keys a shell in a terminal needs more than the window
// does (save, close, new, refresh, search and find are everyday terminal
// chords).
constexpr std::string_view k_shortcut_terminal_passes[] = {"save-file",     "close-file",     "new-thread",
                                                  "refresh-files", "search-threads", "find-in-thread"};

// No key name comes near this; a longer text is a mistake in settings.json,
// not a keystroke, and binding it would only carry it into every tooltip.
constexpr std::size_t k_shortcut_max_length = 128;

std::optional<fendrel::Keystroke> shortcut_keystroke(std::string_view keys) {
  if (keys.empty() || keys.size() > k_shortcut_max_length)
    return std::nullopt;
  // The binder splits its text at white space: a text with any would bind a
  // sequence (or nothing at all), not the one keystroke it shows.
  for (std::size_t at = 0; at < keys.size();) {
    // A byte that does not decode is stepped over singly, so the scan always ends and the parser
    // below judges the text.
    const std::optional<base::unicode::CodePoint> c = base::unicode::decode(keys, at);
    if (c && base::unicode::is_white_space(c->value))
      return std::nullopt;
    at += c ? c->length : 1;
  }
  std::expected<fendrel::Keystroke, fendrel::InvalidKeystrokeError> parsed = fendrel::Keystroke::parse(keys);
  if (!parsed)
    return std::nullopt;
  return std::move(*parsed);
}

bool shortcut_passes_to_terminal(std::string_view id) {
  return std::find(std::begin(k_shortcut_terminal_passes), std::end(k_shortcut_terminal_passes), id) !=
         std::end(k_shortcut_terminal_passes);
}

// An override wins even when it is empty, which leaves the command without a key. The returned
// view points into `row` or `overrides`, so it must not outlive them.
std::string_view shortcut_keys(const Row& row, const Overrides& overrides) {
  const auto found = overrides.find(std::string(row.id));
  return found == overrides.end() ? row.default_keys : std::string_view(found->second);
}

// "NewTerminal" → "New terminal": every capital after the first character
// becomes a space and its lower case. Bytes that are not UTF-8 are kept.
std::string shortcut_readable(std::string_view name) {
  std::string out;
  out.reserve(name.size() + 4);
  std::size_t at = 0;
  bool first = true;
  while (at < name.size()) {
    const std::optional<base::unicode::CodePoint> c = base::unicode::decode(name, at);
    const std::size_t length = c ? c->length : 1;
    // The first character is kept as it is, so "FindInThread" becomes "Find in thread" and
    // "ShowAi" becomes "Show ai".
    if (c && !first && u_isupper(static_cast<UChar32>(c->value))) {
      icu::UnicodeString lower(static_cast<UChar32>(c->value));
      // The root locale gives the same lower case whatever the user's language; Turkish rules, for
      // one, would turn "I" into a dotless letter.
      lower.toLower(icu::Locale::getRoot());
      out.push_back(' ');
      lower.toUTF8String(out);
    } else {
      out.append(name.substr(at, length));
    }
    first = false;
    at += length;
  }
  return out;
}

}  // namespace

std::span<const Group> groups() { return k_shortcut_groups; }

// The pointer leads into the constant table, so it stays valid for the whole run. Null means that
// no row has this id.
const Row* find_row(std::string_view id) {
  for (const Group& group : k_shortcut_groups) {
    for (const Row& row : group.rows) {
      if (row.id == id)
        return &row;
    }
  }
  return nullptr;
}

bool is_one_keystroke(std::string_view keys) { return shortcut_keystroke(keys).has_value(); }

void bind(const Overrides& overrides, fendrel::App& app) {
  // 1. The libraries' bindings: captured the first time, restored after.
  if (app.has_global<KitKeys>()) {
    // Works on a copy, because the captured set has to survive for the next rebuild. Bindings
    // added by other code after the first call are not in it and are dropped by the clear.
    std::vector<KeyBinding> kit = app.global<KitKeys>().bindings;
    app.clear_key_bindings();
    app.bind_keys(std::move(kit));
  } else {
    std::vector<KeyBinding> kit;
    {
      // The inner block ends the borrow of the keymap before the steps below change it. The first
      // call has to come after the libraries have bound their keys, since whatever is present now
      // is what later calls restore.
      const auto keymap = app.keymap()->borrow();
      kit.assign(keymap->bindings().begin(), keymap->bindings().end());
    }
    app.set_global(KitKeys{std::move(kit)});
  }

  // 2. The keys the user cannot change.
  bind_fixed_keys(app);

  // 3. The table, overrides applied, in one batch.
  std::vector<KeyBinding> table;
  // Enough for 27 rows plus the six that may add a second binding for the terminal, 33 in all.
  table.reserve(40);
  for (const Group& group : k_shortcut_groups) {
    for (const Row& row : group.rows) {
      const std::string_view keys = shortcut_keys(row, overrides);
      // A row with an empty or unusable text gets no binding, as "move-project" does by default,
      // and the other rows are still bound.
      const std::optional<fendrel::Keystroke> keystroke = shortcut_keystroke(keys);
      if (!keystroke)
        continue;
      table.push_back(row.builder(keys));
      // The extra `NoAction` binding stops the command inside a terminal so that the key can reach
      // the shell: "refresh-files" on "f5" gets one. A chord with the platform modifier gets none
      // and keeps its command there.
      if (shortcut_passes_to_terminal(row.id) && !keystroke->modifiers.platform)
        table.emplace_back(keys, fendrel::NoAction{}, k_terminal_context);
    }
  }
  app.bind_keys(std::move(table));

  // 4. What the key texts read from now on.
  app.set_global(SavedKeys{overrides});
}

std::string label(std::string_view keys) {
  const std::optional<fendrel::Keystroke> keystroke = shortcut_keystroke(keys);
  // A text that is not one keystroke is shown unchanged.
  if (!keystroke)
    return std::string(keys);
  return palette::keys_label(keystroke->modifiers, keystroke->key);
}

std::optional<std::string> keycap_text(std::string_view id, const fendrel::App& app) {
  const Row* row = find_row(id);
  if (!row)
    return std::nullopt;
  std::string_view keys = row->default_keys;
  // Without saved overrides, before the first `bind`, the row's default is shown.
  if (app.has_global<SavedKeys>())
    keys = shortcut_keys(*row, app.global<SavedKeys>().overrides);
  if (keys.empty())
    return std::nullopt;
  return label(keys);
}

std::optional<std::string> hint(std::string_view id, const fendrel::App& app) {
  std::optional<std::string> text = keycap_text(id, app);
  // Turns the keycap form into one word for running text: a label "Ctrl K" would read "Ctrl+K".
  if (text)
    std::replace(text->begin(), text->end(), ' ', '+');
  return text;
}

fendrel::SharedString with_hint(std::string_view text, std::string_view id, const fendrel::App& app) {
  const std::optional<std::string> keys = hint(id, app);
  if (!keys)
    return fendrel::SharedString(text);
  std::string out;
  // The four extra bytes are the separator: two spaces around a middle dot that takes two bytes in
  // UTF-8.
  out.reserve(text.size() + keys->size() + 4);
  out.append(text);
  out.append(" \u00b7 ");
  out.append(*keys);
  return fendrel::SharedString(std::move(out));
}

// Only `keys` is parsed and normalised; `keystroke` has to be in the form `unparse` writes
// already, or equal keys compare as different. An unusable `keys` matches nothing.
bool same_keys(std::string_view keys, std::string_view keystroke) {
  const std::optional<fendrel::Keystroke> parsed = shortcut_keystroke(keys);
  return parsed && parsed->unparse() == keystroke;
}

std::optional<std::string> bound_command(const fendrel::Keystroke& keystroke, const fendrel::App& app) {
  const auto keymap = app.keymap()->borrow();
  for (const KeyBinding& binding : keymap->bindings()) {
    // Sequences of several keystrokes are passed over, and so are `NoAction` bindings, which only
    // switch a key off and name no command.
    if (binding.keystrokes().size() != 1 || fendrel::action_cast<fendrel::NoAction>(binding.action()))
      continue;
    // The first match in the keymap's order wins and contexts are not looked at, so a key bound
    // only in a terminal is reported too.
    if (!fendrel::Keystroke::should_match(keystroke, binding.keystrokes().front()))
      continue;
    std::string_view name = binding.action().name();
    const std::size_t colons = name.rfind("::");
    // Drops the namespace, so "tavrolith::NewTerminal" is returned as "New terminal"; a name
    // without "::" is used whole.
    if (colons != std::string_view::npos)
      name.remove_prefix(colons + 2);
    return shortcut_readable(name);
  }
  return std::nullopt;
}

}  // namespace desktop::commands::shortcuts
