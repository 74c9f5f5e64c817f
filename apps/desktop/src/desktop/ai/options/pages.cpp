// The Effort, Mode, Permissions, Recent models and Account pages of the
// options picker: rows built with the picker's choice row, each choice
// written into the current thread and finished like every other.
#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/ai/accounts/registry.h"
#include "desktop/ai/ai.h"
#include "desktop/ai/composer/parts.h"
#include "desktop/ai/options/options.h"
#include "fendrel/window/window.h"
#include "tavrolith_ui/components/controls.h"
#include "tavrolith_ui/components/switches.h"

namespace desktop::ai {

namespace {

namespace protocol = engine::protocol;
using fendrel::DefiniteLength;
using fendrel::Length;
using fendrel::px;
using fendrel_component::button::Button;

// A page's list scrolls on its own inside the picker's height, so that the
// keys can bring a row into view and the notes after it stay in sight.
fendrel::Div page_list() {
  fendrel::Div list = composer::flex(fendrel::FlexDirection::Column, 2);
  fendrel::StyleRefinement& s = list.style();
  s.align_items = fendrel::AlignItems::Stretch;
  s.padding.left = s.padding.right = s.padding.bottom = DefiniteLength(px(10));
  // A flex item normally refuses to shrink below its content. Shrink 1 with a minimum height of
  // zero lets the list become shorter than its rows, and the overflow then has something to
  // scroll; without both, a long list would push the notes below it out of the picker.
  s.flex_shrink = 1.0f;
  s.min_size.height = Length(px(0));
  s.overflow.y = fendrel::Overflow::Scroll;
  return list;
}

using Act = std::function<void(Ai&, fendrel::Window&, Ai::Cx&)>;

// For ids put together at run time from an index or catalogue text; the fixed ids in these pages
// go through composer::named.
fendrel::ElementId id_of(std::string text) { return fendrel::ElementId::name(fendrel::SharedString(std::move(text))); }

fendrel::AnyElement page_meter(std::size_t level, std::size_t levels, const fendrel::App& app) {
  return fendrel::into_any_element(options::effort_meter(level, levels, app));
}

}  // namespace

// Ties a drawn row to the keyboard: the same act goes into option_rows for the arrow keys and into
// the click listener, so both ways of choosing do the same thing. Call it once per row, in drawing
// order, since the position in option_rows is what option_cursor counts. A row passed with enabled
// false gets no entry, so the cursor skips it; callers also set disabled on the button itself, and
// the two must agree.
Button Ai::key_row(Button row, bool enabled, std::optional<std::size_t> child, bool current, Act act, Cx& cx) {
  if (enabled) {
    // Tested before the push, while size() is still the index this row is about to get. With two
    // rows already recorded, a cursor of 2 highlights this third one. Pushing first would shift
    // the highlight by one row.
    if (option_cursor_shown && option_cursor == option_rows.size())
      row.style().background = fendrel::Fill(composer::palette_of(cx.app()).hover);
    // act is copied here because the listener below takes the original by move; swapping the two
    // steps would record an empty function.
    option_rows.push_back(options::KeyRow{child, current, act});
  }
  return std::move(row).on_click(cx.template listener<fendrel::ClickEvent>(
      [act = std::move(act)](Ai& ai, const fendrel::ClickEvent&, fendrel::Window& w, Cx& c) { act(ai, w, c); }));
}

// Builds up to two groups in one list: the reasoning efforts of the thread's model and, if the
// model has a fast tier, the speeds. Like the other pages, it indexes threads with selected
// directly, so selected must be a valid index when a page is drawn.
fendrel::AnyElement Ai::effort_menu(Cx& cx) {
  const fendrel::App& app = cx.app();
  const Thread& thread = threads[selected];
  // Null when the thread's model is not in the catalogue, for example when none is chosen. Both
  // groups below test for it, and the page then holds just a note.
  const protocol::ModelOption* model = options::find_model(models(app), thread.options.model);
  fendrel::Div list = page_list();
  // Counts everything added to the list, notes and headings included, because KeyRow::child is a
  // place among the list's children. With three efforts and a fast tier, Default is 0, the efforts
  // are 1 to 3, the Speed heading is 4 and the speeds are 5 to 7.
  std::size_t children = 0;
  if (model && !model->efforts.empty()) {
    const std::size_t levels = model->efforts.size();
    const std::string detail = model->default_effort
                                   ? "Provider default: " + options::effort_label(*model->default_effort)
                                   : std::string("Use the provider's effort setting");
    // Makes the act for one effort. It holds its own copy of the string, as it runs after this
    // function has returned and must not depend on the catalogue entry it was built from. An empty
    // optional clears the thread's effort, which means the provider's default.
    const auto on_effort = [](std::optional<std::string> effort) -> Act {
      return [effort](Ai& ai, fendrel::Window& w, Cx& c) {
        // The act looks up the selected thread anew when it runs, and the list of threads may have
        // become shorter since the row was drawn.
        if (ai.selected >= ai.threads.size())
          return;
        ai.threads[ai.selected].options.effort = effort;
        ai.finish_choice(w, c);
      };
    };
    // Default is marked when the thread stores no effort at all. If the model's default is "high"
    // and the thread stores "high" itself, the row for that effort is marked and Default is not.
    const bool by_default = !thread.options.effort;
    list = auto(std::move(list))
               .child(key_row(options::choice(composer::named("ai-effort-default"),
                                              page_meter(effort_level(std::nullopt, app).first, levels, app),
                                              "Default", detail, by_default, app),
                              true, children++, by_default, on_effort(std::nullopt), cx));
    // The meter follows the catalogue's order: with four efforts the first row shows 1 of 4 and
    // the last 4 of 4.
    for (std::size_t i = 0; i < levels; ++i) {
      const std::string& effort = model->efforts[i];
      const bool chosen = thread.options.effort == effort;
      // The id and the title use a copy cleaned and cut to 64 bytes, while on_effort receives the
      // effort as the catalogue spells it. The stored value must stay exact, or the comparison for
      // chosen would no longer match it.
      list = auto(std::move(list))
                 .child(key_row(options::choice(id_of("ai-effort-" + options::one_line(effort, 64)),
                                                page_meter(i + 1, levels, app),
                                                options::effort_label(options::one_line(effort, 64)), std::nullopt,
                                                chosen, app),
                                true, children++, chosen, on_effort(effort), cx));
    }
  } else {
    list = auto(std::move(list))
               .child(options::menu_note(thread.options.model ? "This model does not report reasoning options."
                                                              : "Choose a model to see its reasoning options.",
                                         app));
    // The note takes a place in the list too. For a model without efforts but with a fast tier,
    // the heading is then child 1 and the speeds are 2 to 4.
    ++children;
  }
  if (model && model->fast) {
    const tavrolith_ui::theme::Palette palette = composer::palette_of(app);
    fendrel::Div heading = composer::line("Speed", 11, palette.muted);
    heading.style().padding = fendrel::EdgesRefinement<DefiniteLength>{
        DefiniteLength(px(10)), DefiniteLength(px(8)), DefiniteLength(px(4)), DefiniteLength(px(8))};
    // The heading is added without key_row, so the arrow keys pass over it, but it still counts as
    // a child.
    list = auto(std::move(list)).child(std::move(heading));
    ++children;
    struct Speed {
      const char* id;
      const char* title;
      std::optional<std::string> note;
      // The value written to the thread's options. None leaves the tier to the provider's setting,
      // which differs from the explicit "default" of the Standard row.
      std::optional<std::string> tier;
    };
    // Built on each draw because the Fast row's note and tier id come from the model's catalogue
    // entry. An empty description becomes no note rather than a blank line.
    const std::vector<Speed> speeds = {
        {"ai-effort-speed-default", "Default", std::string("Use Codex's service tier setting"), std::nullopt},
        {"ai-effort-speed-standard", "Standard", std::nullopt, std::string("default")},
        {"ai-effort-speed-fast", "Fast",
         model->fast->description.empty() ? std::nullopt
                                          : std::optional<std::string>(options::one_line(model->fast->description)),
         model->fast->id},
    };
    // The index doubles as the meter's level out of 2: Default shows 0, Standard 1 and Fast 2.
    for (std::size_t level = 0; level < speeds.size(); ++level) {
      const Speed& speed = speeds[level];
      // Two empty optionals compare equal, so a thread without a tier marks Default. A stored tier
      // that matches none of the three leaves every speed row unmarked.
      const bool chosen = thread.options.tier == speed.tier;
      list = auto(std::move(list))
                 .child(key_row(options::choice(composer::named(speed.id), page_meter(level, 2, app), speed.title,
                                                speed.note, chosen, app),
                                true, children++, chosen,
                                [tier = speed.tier](Ai& ai, fendrel::Window& w, Cx& c) {
                                  if (ai.selected >= ai.threads.size())
                                    return;
                                  ai.threads[ai.selected].options.tier = tier;
                                  ai.finish_choice(w, c);
                                },
                                cx));
    }
  }
  // The pages share options_scroll, and each attaches it to the list whose children the recorded
  // KeyRow::child values count. Attached to another element, scrolling to a row's index would land
  // on the wrong child.
  return fendrel::into_any_element(
      fendrel::Stateful<fendrel::Div>(std::move(list).id(composer::named("ai-effort-menu"))).track_scroll(options_scroll));
}

// One row per mode the thread's provider offers, all of them enabled. With nothing else in the
// list, a row's child index equals its place among the modes.
fendrel::AnyElement Ai::mode_menu(Cx& cx) {
  const fendrel::App& app = cx.app();
  const Thread& thread = threads[selected];
  fendrel::Div list = page_list();
  std::size_t children = 0;
  for (const protocol::Mode mode : options::modes(thread.provider)) {
    const options::ModeText text = options::mode_text(mode);
    const bool chosen = thread.options.mode == mode;
    list = auto(std::move(list))
               .child(key_row(options::choice(composer::named(text.id), options::symbol_badge(text.symbol), text.title,
                                              std::string(text.note), chosen, app),
                              true, children++, chosen,
                              [mode](Ai& ai, fendrel::Window& w, Cx& c) {
                                if (ai.selected >= ai.threads.size())
                                  return;
                                // Writes the mode and leaves the stored permission as it is; the
                                // permission page relies on this to show the saved preset again in
                                // Agent mode.
                                ai.threads[ai.selected].options.mode = mode;
                                ai.finish_choice(w, c);
                              },
                              cx));
  }
  return fendrel::into_any_element(
      fendrel::Stateful<fendrel::Div>(std::move(list).id(composer::named("ai-mode-menu"))).track_scroll(options_scroll));
}

// Shows the provider's presets, which can be chosen in Agent mode alone. In Plan or Ask the rows
// are still drawn, with the saved preset marked, but they are disabled and record no key rows.
fendrel::AnyElement Ai::permission_menu(Cx& cx) {
  const fendrel::App& app = cx.app();
  const Thread& thread = threads[selected];
  const bool agent = thread.options.mode == protocol::Mode::Agent;
  fendrel::Div list = page_list();
  const std::span<const protocol::Permission> presets = options::permissions(thread.provider);
  // k serves as both the element id's suffix and the child index, which holds as long as nothing
  // but presets is added to this list.
  for (std::size_t k = 0; k < presets.size(); ++k) {
    const protocol::Permission permission = presets[k];
    const bool chosen = thread.options.permission == permission;
    list = auto(std::move(list))
               .child(key_row(options::choice(id_of("ai-permission-" + std::to_string(k)),
                                              options::symbol_badge(options::permission_symbol(permission)),
                                              std::string(options::permission_label(thread.provider, permission)),
                                              std::string(options::permission_note(thread.provider, permission)),
                                              chosen, app)
                                  .tooltip(fendrel::SharedString(
                                      std::string(options::permission_text(thread.provider, permission))))
                                  .disabled(!agent),
                              agent, k, chosen,
                              [permission](Ai& ai, fendrel::Window& w, Cx& c) {
                                if (ai.selected >= ai.threads.size())
                                  return;
                                // Plan and Ask keep the permission chosen in
                                // Agent mode for when the mode returns.
                                if (ai.threads[ai.selected].options.mode != protocol::Mode::Agent)
                                  return;
                                ai.threads[ai.selected].options.permission = permission;
                                ai.finish_choice(w, c);
                              },
                              cx));
  }
  // In Plan and Ask this explains why the rows are disabled; in Agent it is the long text of the
  // current preset.
  std::string detail;
  if (thread.options.mode == protocol::Mode::Plan)
    detail = "Plan uses the CLI's planning mode. Switch to Agent to restore your saved permissions.";
  else if (thread.options.mode == protocol::Mode::Ask)
    detail = "Ask mode makes no edits and runs no commands. Switch to Agent to restore your saved permissions.";
  else
    detail = std::string(options::permission_text(thread.provider, thread.options.permission));
  // The detail note sits beside the scrolling list, not inside it, so it stays visible while the
  // rows scroll. The column needs the same shrink and zero minimum height as the list, or it would
  // keep its full content height and the list would never have to scroll.
  fendrel::Div column = composer::flex(fendrel::FlexDirection::Column, 0);
  column.style().align_items = fendrel::AlignItems::Stretch;
  column.style().flex_shrink = 1.0f;
  column.style().min_size.height = Length(px(0));
  column = auto(std::move(column))
               .child(fendrel::Stateful<fendrel::Div>(std::move(list).id(composer::named("ai-permissions-menu")))
                          .track_scroll(options_scroll))
               .child(fendrel::Stateful<fendrel::Div>(
                   options::menu_note(std::move(detail), app).id(composer::named("ai-permission-detail"))));
  return fendrel::into_any_element(std::move(column));
}

// Lists models from the threads across all agents, so a row can change the thread's provider as
// well as its model.
fendrel::AnyElement Ai::recent_menu(Cx& cx) {
  const fendrel::App& app = cx.app();
  const Thread& thread = threads[selected];
  fendrel::Div list = page_list();
  const std::vector<std::pair<protocol::Provider, std::string>> recent = options::recent_models(threads);
  if (recent.empty())
    list = auto(std::move(list)).child(options::menu_note("Models chosen in this project's threads appear here.", app));
  const bool started = options::hands_over(thread);
  const std::optional<std::string_view> refusal = options::handoff_refusal(thread);
  for (std::size_t k = 0; k < recent.size(); ++k) {
    const auto& [provider, model] = recent[k];
    // A row counts as a handover when it belongs to another agent and choosing one would hand the
    // conversation over. A refusal therefore disables just those rows; models of the thread's own
    // agent stay available.
    const bool handoff = started && provider != thread.provider;
    std::string note = std::string(protocol::display_name(provider));
    bool disabled = false;
    // The refusal replaces the note, so the disabled row itself says why. Otherwise a handover row
    // carries the handoff label, and the remaining rows the provider's name.
    if (handoff && refusal) {
      note = std::string(*refusal);
      disabled = true;
    } else if (handoff) {
      note = thread.handoff_label(provider);
    }
    const bool chosen = !handoff && provider == thread.provider && thread.options.model == model;
    // The act copies provider and model, since both refer into recent, which is gone once this
    // function returns.
    list = auto(std::move(list))
               .child(key_row(options::choice(
                                  fendrel::ElementId::named_integer(fendrel::SharedString("ai-recent-model"), k),
                                  options::symbol_badge(provider_mark(provider)), model_id_name(provider, model),
                                  std::move(note), chosen, app)
                                  .disabled(disabled),
                              !disabled, k, chosen,
                              [provider, model](Ai& ai, fendrel::Window& w, Cx& c) {
                                ai.choose_recent(provider, model, w, c);
                              },
                              cx));
  }
  return fendrel::into_any_element(
      fendrel::Stateful<fendrel::Div>(std::move(list).id(composer::named("ai-recent-models"))).track_scroll(options_scroll));
}

fendrel::AnyElement Ai::account_menu(Cx& cx) {
  fendrel::App& app = cx.app();
  const Thread& thread = threads[selected];
  const protocol::Provider provider = thread.provider;
  const accounts::Accounts& registry = accounts::registry(app);
  // The registry lists the providers switched by hand, so one that is absent from manual switches
  // automatically.
  const bool automatic = std::find(registry.manual.begin(), registry.manual.end(), provider) == registry.manual.end();
  fendrel::Div list = page_list();
  fendrel::Div toggle = composer::flex(fendrel::FlexDirection::Row, 8);
  toggle.style().justify_content = fendrel::AlignContent::SpaceBetween;
  toggle.style().padding = fendrel::EdgesRefinement<DefiniteLength>::all(DefiniteLength(px(8)));
  toggle = auto(std::move(toggle))
               .child(composer::line("Switch accounts automatically", 12, composer::palette_of(app).text))
               .child(tavrolith_ui::components::setting_switch(
                   composer::named("ai-account-auto"), automatic,
                   fendrel::SharedString("Switch accounts automatically"),
                   [provider](bool on, fendrel::Window&, fendrel::App& switched) {
                     // The switch passes its new state in on, whereas the key row below has no
                     // such value and negates the state it was drawn with.
                     accounts::Accounts& changing = accounts::registry_mut(switched);
                     changing.set_automatic(provider, on);
                     changing.save();
                   },
                   app));
  // The switch is the page's first keyboard row; Enter flips it.
  if (option_cursor_shown && option_cursor == option_rows.size())
    toggle.style().background = fendrel::Fill(composer::palette_of(app).hover);
  // Recorded by hand because the switch is not a Button that key_row could take. Its child index 0
  // requires the toggle to be added to the list before any account, and current is false as it is
  // a setting, not one of the choices.
  option_rows.push_back(options::KeyRow{0, false, [provider, automatic](Ai&, fendrel::Window&, Cx& c) {
                                          accounts::Accounts& changing = accounts::registry_mut(c.app());
                                          changing.set_automatic(provider, !automatic);
                                          changing.save();
                                          // Asks for a redraw, which rebuilds this act with the
                                          // new state; a second Enter then flips the switch back.
                                          c.notify();
                                        }});
  list = auto(std::move(list)).child(std::move(toggle));
  // Starts at 1 because the toggle is child 0.
  std::size_t children = 1;
  const std::uint64_t now = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
  const std::optional<std::filesystem::path> current = thread_account(selected, app);
  // A running turn keeps its account until it ends.
  const bool running = selected < threads.size() && threads[selected].busy;
  for (const accounts::MenuRow& row : accounts::menu_rows(registry, provider, now)) {
    const bool chosen = accounts::same_folder(row.dir, current);
    // During a turn every account row is disabled, whatever its own state, though the current one
    // stays marked.
    const bool usable = row.usable && !running;
    list = auto(std::move(list))
               .child(key_row(options::choice(
                                  fendrel::ElementId::named_integer(fendrel::SharedString("ai-account"), row.index),
                                  options::symbol_badge(provider_mark(provider)), row.title, row.detail, chosen, app)
                                  .disabled(!usable),
                              usable, children++, chosen,
                              [dir = row.dir](Ai& ai, fendrel::Window& w, Cx& c) {
                                // Checks busy again because a turn may have started between
                                // drawing the row and choosing it.
                                if (ai.selected >= ai.threads.size() || ai.threads[ai.selected].busy)
                                  return;
                                ai.choose_account(ai.selected, dir, w, c);
                                ai.close_options(w, c);
                              },
                              cx));
  }
  // Falls back to the account registered without a folder when dir is not found, and to an empty
  // name when that is missing too. It captures by reference, so it must not outlive this call.
  const auto name_of = [&](const std::optional<std::filesystem::path>& dir) {
    const accounts::Account* account = registry.find(provider, dir);
    if (!account)
      account = registry.find(provider, std::nullopt);
    return account ? account->name() : std::string();
  };
  std::string note;
  if (automatic) {
    // Stays empty when no account is flagged as default; name_of then looks up the account without
    // a folder.
    std::optional<std::filesystem::path> fresh;
    for (const accounts::Account* account : registry.of(provider))
      if (account->is_default) {
        fresh = account->dir;
        break;
      }
    note = "This conversation is on " + name_of(current) + ". New threads start on " + name_of(fresh) +
           ". When an account reaches its usage limit, is signed out, or is refused by its plan, the turn carries on "
           "with the next account in the pool.";
  } else if (thread.busy) {
    note = "You can switch accounts once the current turn ends.";
  } else {
    note = "The conversation continues in the same session on the account you choose.";
  }
  // Added last and inside the list, so it scrolls with the rows and shifts none of their child
  // indexes.
  list = auto(std::move(list)).child(options::menu_note(std::move(note), app));
  return fendrel::into_any_element(
      fendrel::Stateful<fendrel::Div>(std::move(list).id(composer::named("ai-account-menu"))).track_scroll(options_scroll));
}

}  // namespace desktop::ai
