// The keyboard shortcuts section: every command of the shortcut table in
// its group with the keys it has now, recording new keys from the next
// real keystroke of the window, the refusals that name what holds a key
// already, and the row and section resets.
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "base/json/writer.h"
#include "base/text.h"
#include "desktop/commands/shortcuts.h"
#include "desktop/shell/desktop.h"
#include "desktop/shell/settings_page/rows.h"
#include "desktop/shell/view_parts.h"
#include "desktop/view_style/view_style.h"
#include "fendrel/app/keystroke_event.h"
#include "fendrel/platform/keystroke.h"
#include "fendrel/window/window.h"
#include "tavrolith_ui/components/controls.h"

namespace desktop::shell {

using namespace commands;
using namespace fendrel;
namespace settings_kit = settings_page;
namespace kit = tavrolith_ui::components;
using fendrel_component::button::Button;
using tavrolith_ui::theme::Palette;

namespace {

using EditorCx = Context<Desktop>;

// The longest key text a key cap shows whole; longer ones are cut.
constexpr std::size_t k_editor_cap_bytes = 64;
constexpr std::size_t k_editor_cap_characters = 48;

// Key names of a modifier pressed alone: the recording goes on waiting.
constexpr std::string_view k_editor_modifier_keys[] = {"", "alt", "shift", "control", "platform", "function"};

bool editor_modifier_alone(std::string_view key) {
  for (const std::string_view name : k_editor_modifier_keys)
    if (key == name)
      return true;
  return false;
}

// "f" and a decimal number from 0 to 255: a function key.
bool editor_function_key(std::string_view key) {
  if (key.size() < 2 || key.size() > 4 || key[0] != 'f')
    return false;
  unsigned value = 0;
  for (const char c : key.substr(1)) {
    if (c < '0' || c > '9')
      return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value <= 255;
}

// The keys a row has now: the window's override, else the default.
std::string_view editor_keys(const shortcuts::Row& row, const shortcuts::Overrides& overrides) {
  const auto found = overrides.find(std::string(row.id));
  return found == overrides.end() ? row.default_keys : std::string_view(found->second);
}

// Rebuilds the keymap with the window's overrides and saves them.
void editor_commit(Desktop& d, Window& window, EditorCx& cx) {
  d.recording.reset();
  shortcuts::bind(d.settings.shortcuts, cx.app());
  d.settings_dirty = true;
  d.save_state(window, cx);
  cx.notify();
}

void editor_note(Desktop& d, std::string note, EditorCx& cx) {
  d.recording->note = SharedString(std::move(note));
  cx.notify();
}

}  // namespace

void Desktop::record_shortcut(std::string_view id, Window& window, EditorCx& cx) {
  const shortcuts::Row* row = shortcuts::find_row(id);
  if (!row)
    return;
  // 1. and 2. The interceptor holds the desktop weakly and takes the keys
  // of this window only.
  const AnyWindowHandle shown_in = window.handle();
  Subscription interceptor = cx.app().intercept_keystrokes(
      [weak = cx.weak_entity(), shown_in](const KeystrokeEvent& event, Window& w, App& app) {
        if (w.handle() != shown_in || editor_modifier_alone(event.keystroke.key))
          return true;
        // Taken: no action runs and no text is typed for it.
        app.set_propagate_event(false);
        w.defer(app, [weak, keystroke = event.keystroke](Window& at, App& a) {
          if (std::optional<Entity<Desktop>> self = weak.upgrade())
            a.update_entity(*self, [&](Desktop& d, EditorCx& dcx) { d.take_key(keystroke, at, dcx); });
        });
        return true;
      });
  // 3. and 4. A running recording goes with its note and its interceptor.
  recording.reset();
  recording = settings_kit::Recording{std::nullopt, row->id, std::move(interceptor)};
  cx.notify();
}

void Desktop::take_key(const Keystroke& keystroke, Window& window, EditorCx& cx) {
  // 1.
  if (!recording)
    return;
  // 2. Escape alone cancels.
  if (keystroke.key == "escape" && !keystroke.modifiers.modified()) {
    recording.reset();
    cx.notify();
    return;
  }
  // 3. A key the keymap could never bind (a name with white space, one
  // that is not UTF-8 or absurdly long) is passed over: nothing is stored
  // that could not act.
  const std::string canonical = keystroke.unparse();
  if (!base::json::valid_utf8(canonical) || !shortcuts::is_one_keystroke(canonical))
    return;
  // 4. The first row whose keys these are.
  const shortcuts::Row* taken = nullptr;
  for (const shortcuts::Group& group : shortcuts::groups()) {
    for (const shortcuts::Row& row : group.rows) {
      if (shortcuts::same_keys(editor_keys(row, settings.shortcuts), canonical)) {
        taken = &row;
        break;
      }
    }
    if (taken)
      break;
  }
  // 5. The command's own keys: nothing changes.
  if (taken && taken->id == recording->id) {
    recording.reset();
    cx.notify();
    return;
  }
  // 6. Ctrl, Alt or Win, or a function key; Shift alone does not count.
  const Modifiers& held = keystroke.modifiers;
  if (!held.control && !held.alt && !held.platform && !editor_function_key(keystroke.key)) {
    editor_note(*this, std::string(settings_kit::k_shortcut_needs_modifier), cx);
    return;
  }
  // 7. Another command's keys.
  if (taken) {
    editor_note(*this, fmt::format("{} is used by {}.", shortcuts::label(canonical), taken->label), cx);
    return;
  }
  // 8. A built-in binding's keys.
  if (const std::optional<std::string> builtin = shortcuts::bound_command(keystroke, cx.app())) {
    editor_note(*this, fmt::format("{} is used by {}.", shortcuts::label(canonical), *builtin), cx);
    return;
  }
  // 9. Accepted: the default keys need no override.
  const shortcuts::Row* row = shortcuts::find_row(recording->id);
  if (!row)
    return;
  if (shortcuts::same_keys(row->default_keys, canonical))
    settings.shortcuts.erase(std::string(row->id));
  else
    settings.shortcuts[std::string(row->id)] = canonical;
  editor_commit(*this, window, cx);
}

void Desktop::reset_shortcut(std::string_view id, Window& window, EditorCx& cx) {
  settings.shortcuts.erase(std::string(id));
  editor_commit(*this, window, cx);
}

void Desktop::reset_all_shortcuts(Window& window, EditorCx& cx) {
  settings.shortcuts.clear();
  editor_commit(*this, window, cx);
}

AnyElement Desktop::shortcuts_settings(Window&, EditorCx& cx) {
  const App& app = cx.app();
  const Palette& p = settings_kit::palette(app);
  Div section = div();
  view_style::column(section.style());
  view_style::gap(section.style(), 24);

  // 2. Reset all, only while there is something to reset.
  if (!settings.shortcuts.empty()) {
    Div line = div();
    view_style::row(line.style());
    line.style().justify_content = AlignContent::End;
    line = auto(std::move(line))
               .child(settings_kit::pill_button(settings_kit::element("shortcuts-reset-all"),
                                                SharedString::from_static("Reset all"))
                          .on_click(Window::listener_for<ClickEvent>(
                              cx.entity(), [](Desktop& d, const ClickEvent&, Window& w, EditorCx& dcx) {
                                d.reset_all_shortcuts(w, dcx);
                              })));
    section = auto(std::move(section)).child(std::move(line));
  }

  // 3. A block per group, a row per command.
  for (const shortcuts::Group& group : shortcuts::groups()) {
    Div block = div();
    view_style::column(block.style());
    view_style::gap(block.style(), 4);
    Div caption = div();
    view_style::pad(caption.style(), 0, 12, 0, 12);
    block = auto(std::move(block))
                .child(std::move(caption).child(kit::section_label(SharedString(std::string(group.name)), app)));
    for (const shortcuts::Row& row : group.rows) {
      const std::string id(row.id);
      const bool recorded = recording && recording->id == row.id;
      const bool overridden = settings.shortcuts.contains(id);
      const std::string_view keys = editor_keys(row, settings.shortcuts);

      // 4. The row.
      Div line = div();
      view_style::row(line.style());
      line.style().align_items = AlignItems::Center;
      line.style().justify_content = AlignContent::SpaceBetween;
      view_style::gap(line.style(), 12);
      view_style::pad(line.style(), 6, 12, 6, 12);
      line.style().corner_radii = CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(6)));
      if (recorded)
        line.style().background = Fill(p.active);

      // Left: the label, and the refusal while recording.
      Div left = div();
      view_style::column(left.style());
      view_style::gap(left.style(), 2);
      left.style().min_size.width = Length(px(0));
      left = auto(std::move(left)).child(SharedString(std::string(row.label)));
      if (recorded && recording->note) {
        Div note = settings_kit::text_line(*recording->note, 12, p.danger);
        left = auto(std::move(left))
                   .child(std::move(note)
                              .id(settings_kit::element("shortcut-error-", id))
                              .role(A11yRole::Alert)
                              .aria_label(*recording->note));
      }

      // Right: the prompt, the keys or "None", Reset, Change or Cancel.
      Div right = div();
      view_style::row(right.style());
      right.style().flex_shrink = 0.0f;
      right.style().align_items = AlignItems::Center;
      view_style::gap(right.style(), 8);
      std::string shown;
      if (recorded) {
        shown = std::string(settings_kit::k_shortcut_prompt);
        right = auto(std::move(right)).child(settings_kit::text_line(SharedString(shown), 13, p.muted));
      } else if (!keys.empty()) {
        // A stored text of any length shows, cut to what a key cap holds.
        shown = shortcuts::label(keys);
        if (shown.size() > k_editor_cap_bytes)
          shown = base::unicode::first_characters(shown, k_editor_cap_characters) + "\u2026";
        right = auto(std::move(right)).child(kit::keycap(shown, app));
      } else {
        shown = "None";
        right = auto(std::move(right)).child(settings_kit::text_line(SharedString::from_static("None"), 13, p.muted));
      }
      const std::string_view command = row.id;
      if (overridden)
        right = auto(std::move(right))
                    .child(settings_kit::reset_button(settings_kit::element("shortcut-reset-", id))
                               .accessibility_label(SharedString(fmt::format("Reset {}", row.label)))
                               .on_click(Window::listener_for<ClickEvent>(
                                   cx.entity(), [command](Desktop& d, const ClickEvent&, Window& w, EditorCx& dcx) {
                                     d.reset_shortcut(command, w, dcx);
                                   })));
      right = auto(std::move(right))
                  .child(settings_kit::pill_button(settings_kit::element("shortcut-change-", id),
                                                   SharedString::from_static(recorded ? "Cancel" : "Change"))
                             .accessibility_label(
                                 SharedString(fmt::format("{} {}", recorded ? "Cancel" : "Change", row.label)))
                             .on_click(Window::listener_for<ClickEvent>(
                                 cx.entity(), [command](Desktop& d, const ClickEvent&, Window& w, EditorCx& dcx) {
                                   if (d.recording && d.recording->id == command) {
                                     d.recording.reset();
                                     dcx.notify();
                                     return;
                                   }
                                   d.record_shortcut(command, w, dcx);
                                 })));
      block = auto(std::move(block))
                  .child(std::move(line)
                             .id(settings_kit::element("shortcut-", id))
                             .role(A11yRole::Row)
                             .aria_label(SharedString(fmt::format("{}: {}", row.label, shown)))
                             .child(std::move(left))
                             .child(std::move(right)));
    }
    section = auto(std::move(section)).child(std::move(block));
  }
  return into_any_element(std::move(section));
}

}  // namespace desktop::shell
