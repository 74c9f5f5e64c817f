// The user-editable keyboard shortcuts: the table of 27 window commands in
// three groups, each with a stable id (the key of settings.json's
// "shortcuts"), a label, default keys and a binding maker; the routine that
// rebuilds the whole application keymap from the UI libraries' own
// bindings, the window's fixed keys and the table with the user's
// overrides; and the texts that tooltips, key caps and hints show for a
// command's current keys.
//
// Threading: main-thread-only (the keymap and the globals belong to the
// application).
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fendrel/keymap/binding.h"
#include "fendrel/shared_string/shared_string.h"

namespace fendrel {
class App;
struct Keystroke;
}  // namespace fendrel

namespace desktop::commands::shortcuts {

// Command id → keys text, ordered by id: settings.json's "shortcuts". An
// empty keys text unbinds the command; ids the table does not hold are kept
// and have no effect.
using Overrides = std::map<std::string, std::string>;

// Makes the binding of a row from keys text that is known to be one
// keystroke.
using Builder = fendrel::KeyBinding (*)(std::string_view keys);

// One command of the table. Plain value; the table is static.
struct Row {
  std::string_view id;
  std::string_view label;
  // Empty: the command starts unbound.
  std::string_view default_keys;
  Builder builder;
};

struct Group {
  std::string_view name;
  std::span<const Row> rows;
};

// The key contexts the two builders bind in: the window's root element and
// the agent panel.
inline constexpr std::string_view k_window_context = "Tavrolith";
inline constexpr std::string_view k_thread_context = "TavrolithAi";
// Where the six file and thread commands give their keys back to the shell
// running in a terminal.
inline constexpr std::string_view k_terminal_context = "TavrolithTerminal";

// Action A on `keys`, in the window's context.
template <class A>
fendrel::KeyBinding app(std::string_view keys) {
  return fendrel::KeyBinding(keys, A{}, k_window_context);
}
// Action A on `keys`, in the agent panel's context.
template <class A>
fendrel::KeyBinding thread(std::string_view keys) {
  return fendrel::KeyBinding(keys, A{}, k_thread_context);
}

// "Workspace" (15 rows), "Files" (5) and "Threads" (7), in the order the
// settings page shows them.
std::span<const Group> groups();
// The row of `id`, or null.
const Row* find_row(std::string_view id);

// Application global: the bindings the UI libraries had registered when the
// first `bind` ran. Set once, never replaced, so that each rebuild starts
// from them without doubling them.
struct KitKeys {
  std::vector<fendrel::KeyBinding> bindings;
};

// Application global: the overrides the last `bind` bound, which the key
// texts read, so that every tooltip shows the keys that really act.
struct SavedKeys {
  Overrides overrides;
};

// Binds the keys of the window's commands that the user cannot change, in
// two batches: the terminal, zoom, settings and space keys, then alt-1 …
// alt-9 to the agent sidebar's first nine threads. Touches no window;
// `bind` calls it on every rebuild of the keymap.
void bind_fixed_keys(fendrel::App& app);

// Rebuilds the keymap as a whole: the libraries' bindings (captured on the
// first call, restored on every later one), the window's fixed keys, then
// the table's rows with `overrides` applied: an empty or unreadable keys
// text leaves its command unbound without a message. The six file and
// thread commands whose keys hold no Win modifier also get a `NoAction` of
// the same keys in "TavrolithTerminal". Every window redraws with the new
// bindings.
void bind(const Overrides& overrides, fendrel::App& app);

// Whether `keys` is one keystroke the binder accepts: not empty, no white
// space, not absurdly long, and readable by the keystroke parser.
bool is_one_keystroke(std::string_view keys);

// The display text of `keys`: the set modifiers as "Ctrl", "Alt", "Shift",
// "Win", then the key with its first character upper-cased, joined by
// spaces ("secondary-shift-w" gives "Ctrl Shift W"); an unreadable text
// comes back unchanged.
std::string label(std::string_view keys);

// The display text of the keys bound to command `id` now (the last bound
// overrides, else the row's defaults); nothing for an unbound command or an
// id the table does not hold. An unreadable override shows as written.
std::optional<std::string> keycap_text(std::string_view id, const fendrel::App& app);
// `keycap_text` with "+" for every space ("Ctrl+Shift+W").
std::optional<std::string> hint(std::string_view id, const fendrel::App& app);
// The tooltip of a control: `text`, then " · " and the hint when the
// command has keys ("Close project · Ctrl+Shift+W"), else `text` alone.
fendrel::SharedString with_hint(std::string_view text, std::string_view id, const fendrel::App& app);
// `control` with the keys of command `id` (when it has any) as its press's
// key binding: a reader hears the control's name alone and the keys apart,
// where the tooltip shows them joined.
template <class Control>
Control with_keys(Control control, std::string_view id, const fendrel::App& app) {
  if (std::optional<std::string> keys = hint(id, app))
    control = auto(std::move(control)).keyboard_shortcut(fendrel::SharedString(std::move(*keys)));
  return control;
}

// Whether `keys` is one keystroke whose canonical text is `keystroke`, byte
// for byte ("secondary-o" is the same keys as "ctrl-o").
bool same_keys(std::string_view keys, std::string_view keystroke);

// The readable name of the first one-keystroke binding in keymap order that
// `keystroke` triggers and that is not a `NoAction`, whatever its context:
// the action's name after its last "::" with every later capital turned
// into a space and its lower case ("tavrolith::NewTerminal" gives "New
// terminal"). Nothing when no binding matches.
std::optional<std::string> bound_command(const fendrel::Keystroke& keystroke, const fendrel::App& app);

}  // namespace desktop::commands::shortcuts
