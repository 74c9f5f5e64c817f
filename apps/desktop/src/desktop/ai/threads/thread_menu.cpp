// The thread menu: the trigger of each row and its popover with five pages
// (main, rename, group, snooze, delete) for one thread or the selection.
// Rows are kit menu rows that Tab, or Up and Down, reach and Enter picks;
// Escape closes the menu.
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "base/text.h"
#include "desktop/ai/ai.h"
#include "desktop/ai/file_links.h"
#include "desktop/ai/model.h"
#include "desktop/ai/storage/thread_view_json.h"
#include "desktop/ai/threads/snooze.h"
#include "desktop/ai/threads/threads.h"
#include "fendrel/window/window.h"
#include "fendrel_base/actions/actions.h"
#include "fendrel_component/input/input.h"
#include "fendrel_component/popover/popover.h"
#include "tavrolith_ui/components/controls.h"
#include "tavrolith_ui/components/copy_button.h"
#include "tavrolith_ui/soft/soft.h"

namespace desktop::ai {

namespace {

using fendrel::DefiniteLength;
using fendrel::Length;
using fendrel::px;
using fendrel_component::button::Button;
using tavrolith_ui::components::Symbol;
using threads::ThreadMenuPage;
namespace components = tavrolith_ui::components;

fendrel::ElementId named(std::string text) { return fendrel::ElementId::name(fendrel::SharedString(std::move(text))); }

// A click that runs `f(ai, window, cx)` in an update of the panel, when the
// panel is still there.
template <class F>
auto on_panel(fendrel::WeakEntity<Ai> weak, F f) {
  // The handler holds the panel weakly, so an element that is still drawn does not keep a closed
  // panel alive. The strong handle lasts only for the call.
  return [weak = std::move(weak), f = std::move(f)](const fendrel::ClickEvent&, fendrel::Window& window,
                                                    fendrel::App& app) {
    std::optional<fendrel::Entity<Ai>> panel = weak.upgrade();
    if (!panel)
      return;
    app.update_entity(*panel, [&](Ai& ai, Ai::Cx& cx) { f(ai, window, cx); });
  };
}

// The menu's arrow keys, which `key` answers, end at the menu.
fendrel::Div with_arrow_keys(fendrel::Div menu, Ai::Cx& cx,
                             bool (Ai::*key)(const fendrel::KeyDownEvent&, fendrel::Window&)) {
  // The key method is passed as a member pointer, because the thread and group menus share one and
  // the Arrange menu has its own.
  return std::move(menu).on_key_down(
      cx.listener<fendrel::KeyDownEvent>([key](Ai& ai, const fendrel::KeyDownEvent& event, fendrel::Window& w, Ai::Cx& c) {
        // Only a key the method answers is stopped here; others travel on, so that Tab, Escape and
        // typed text reach their own handlers.
        if ((ai.*key)(event, w))
          c.app().set_propagate_event(false);
      }));
}

fendrel::Div column(float gap) {
  fendrel::Div d = fendrel::div();
  d.style().display = fendrel::Display::Flex;
  d.style().flex_direction = fendrel::FlexDirection::Column;
  d.style().gap = fendrel::SizeRefinement<DefiniteLength>{DefiniteLength(px(gap)), DefiniteLength(px(gap))};
  return d;
}

// A single line of text, cut when it is too long for the menu. It is used for headers, set titles,
// hints and the texts of the delete page.
fendrel::Div line(std::string text, float size, fendrel::Hsla color) {
  fendrel::Div d = fendrel::div().truncate();
  d.style().text.font_size = fendrel::AbsoluteLength(px(size));
  d.style().text.color = color;
  d.style().padding.left = d.style().padding.right = DefiniteLength(px(10));
  // Inside a column of limited height a shrinking line would be squashed; a fixed one makes the
  // column overflow and scroll instead.
  d.style().flex_shrink = 0.0f;
  return std::move(d).child(fendrel::SharedString(std::move(text)));
}

// A divider 1 px high with 4 px above and below, so it takes 9 px of the menu's height.
fendrel::Div rule(const tavrolith_ui::theme::Palette& palette) {
  fendrel::Div d = fendrel::div();
  d.style().size.height = Length(px(1));
  d.style().margin.top = d.style().margin.bottom = Length(px(4));
  d.style().background = fendrel::Fill(palette.border);
  d.style().flex_shrink = 0.0f;
  return d;
}

// The row that holds a text input and its button, for renaming a thread, a new group and renaming
// a group.
fendrel::Div form_row() {
  fendrel::Div row = fendrel::div();
  row.style().display = fendrel::Display::Flex;
  row.style().flex_direction = fendrel::FlexDirection::Row;
  row.style().align_items = fendrel::AlignItems::Center;
  row.style().gap = fendrel::SizeRefinement<DefiniteLength>{DefiniteLength(px(6)), DefiniteLength(px(6))};
  row.style().padding.left = row.style().padding.right = DefiniteLength(px(4));
  // The context gives key bindings a name to match while the focus is inside the row; what Enter
  // then does is added by `on_confirm`.
  return std::move(row).key_context(fendrel::KeyContext::parse("TavrolithThreadName"));
}

// Enter inside a form row runs `f` on the panel.
template <class F>
fendrel::Div on_confirm(fendrel::Div row, fendrel::WeakEntity<Ai> weak, F f) {
  // The handler sits on the row rather than on the input, so it answers for whatever inside the
  // row has the focus. A button disabled for a bad name does not stop it, so `f` has to check the
  // text itself.
  return std::move(row).on_action<fendrel_base::actions::Confirm>(
      [weak = std::move(weak), f = std::move(f)](const fendrel_base::actions::Confirm&, fendrel::Window& w,
                                                 fendrel::App& a) {
        if (std::optional<fendrel::Entity<Ai>> panel = weak.upgrade())
          a.update_entity(*panel, [&](Ai& ai, Ai::Cx& c) { f(ai, w, c); });
      });
}

// A menu row that runs `f` when clicked, and when Enter or Space is pressed
// on it: in a popover those keys are its Confirm, which would otherwise
// close the menu with nothing picked. A disabled row takes the keys and
// does nothing.
template <class F>
fendrel::Div picked(Button button, bool disabled, fendrel::WeakEntity<Ai> weak, F f) {
  fendrel::Div row = fendrel::div();
  row.style().flex_shrink = 0.0f;
  // The empty handler matters: it takes the Confirm action, which would otherwise go on to the
  // popover and close it.
  if (disabled)
    return std::move(row)
        .on_action<fendrel_base::actions::Confirm>(
            [](const fendrel_base::actions::Confirm&, fendrel::Window&, fendrel::App&) {})
        .child(std::move(button));
  // The click handler gets copies of `weak` and `f`, and the Confirm handler below takes the
  // originals, so this order must stay. `auto(std::move(button))` first moves the button into a
  // temporary, so that the assignment never moves a button onto itself, even if a step returns a
  // reference to the object it was called on.
  button = auto(std::move(button)).on_click(on_panel(weak, f));
  return on_confirm(std::move(row).child(std::move(button)), std::move(weak), std::move(f));
}

// The kit's symbol whose file stem is `stem`.
std::optional<Symbol> menu_symbol(std::string_view stem) {
  // Walks the symbols by number, which relies on their values running from 0 to `k_symbols` - 1. A
  // stem that matches none gives no symbol, and the row is then drawn without an icon.
  for (std::size_t i = 0; i < tavrolith_ui::components::k_symbols; ++i)
    if (tavrolith_ui::components::name(static_cast<Symbol>(i)) == stem)
      return static_cast<Symbol>(i);
  return std::nullopt;
}

fendrel::AnyElement field(const fendrel::Entity<Ai::TextInput>& input, const char* id) {
  fendrel_component::input::Input shown(input);
  // Growing with a minimum width of 0 lets the input take the space its button leaves, and lets
  // long text scroll inside it rather than push the button out of the row.
  shown.style().flex_grow = 1.0f;
  shown.style().min_size.width = Length(px(0));
  return fendrel::into_any_element(std::move(shown).id(named(id)).height(Length(px(32))));
}

}  // namespace

// The trigger and its popover for one row. Whether it is open is not the popover's own state: it
// is open while the panel's `menu_thread` is this thread, so at most one thread has its menu open.
// The popover reports presses and dismissals through `on_open_change`, and the panel changes its
// state there.
fendrel::AnyElement Ai::thread_menu(std::uint64_t thread, float viewport, fendrel::Window&, Cx& cx) {
  // The thread's id is part of the element ids, so each row's trigger and popover keep a state of
  // their own.
  Button trigger = components::icon_button(named("ai-thread-more-" + std::to_string(thread)), "Thread actions",
                                           Symbol::Ellipsis);
  trigger.style().size =
      fendrel::SizeRefinement<Length>{Length(px(24)), Length(px(24))};
  // The current thread's row stands on the panel's own surface; the others
  // on the outer panel's.
  if (selected >= threads.size() || threads[selected].id != thread)
    trigger = components::outer_button::on_outer(std::move(trigger), cx.app());
  fendrel::WeakEntity<Ai> weak = cx.weak_entity();
  fendrel_component::popover::Popover popover =
      fendrel_component::popover::Popover(named("ai-thread-menu-" + std::to_string(thread)))
          .trigger(std::move(trigger))
          .open(menu_thread == thread)
          .track_focus(thread_menu_focus)
          .content_builder([weak, thread, viewport](fendrel_base::popover::PopoverState&, fendrel::Window& window,
                                                    fendrel::Context<fendrel_base::popover::PopoverState>& pcx) {
            std::optional<fendrel::Entity<Ai>> panel = weak.upgrade();
            if (!panel)
              return fendrel::into_any_element(fendrel::div());
            // The content is built in an update of the panel, so each build reads the threads,
            // page and inputs as they are at that moment.
            return pcx.app().update_entity(
                *panel, [&](Ai& ai, Cx& acx) { return ai.thread_menu_content(thread, viewport, window, acx); });
          })
          .on_open_change([weak, thread](const bool& open, fendrel::Window& window, fendrel::App& app) {
            std::optional<fendrel::Entity<Ai>> panel = weak.upgrade();
            if (!panel)
              return;
            app.update_entity(*panel, [&](Ai& ai, Cx& acx) {
              if (open) {
                // Pressed from the keys ("Thread actions" reached with
                // Tab), the menu gives the keyboard back to the list.
                ai.open_thread_menu(thread, window.last_input_modality() == fendrel::InputModality::Keyboard, window,
                                    acx);
                // The menu takes the focus only after `open_thread_menu` has run, which therefore
                // still finds it where it was before the press.
                window.focus(ai.thread_menu_focus);
              } else if (ai.menu_thread == thread) {
                // The test keeps a late report from this popover from closing the menu of another
                // thread that has been opened since.
                ai.close_thread_menu(false, window, acx);
              }
            });
          });
  popover.style().size.width = Length(px(260));
  popover.style().padding = fendrel::EdgesRefinement<DefiniteLength>::all(DefiniteLength(px(4)));
  return fendrel::into_any_element(tavrolith_ui::soft::floating(std::move(popover), 12, cx.app()));
}

// Builds the page that `thread_menu_page` names, inside a scrolling column. Picks change the
// panel's state and a later build shows the result; nothing is kept here between builds.
fendrel::AnyElement Ai::thread_menu_content(std::uint64_t thread, float viewport, fendrel::Window& window, Cx& cx) {
  give_menu_first_row_the_keys(window);
  fendrel::App& app = cx.app();
  const tavrolith_ui::theme::Palette& palette = app.global<tavrolith_ui::theme::Palette>();
  fendrel::WeakEntity<Ai> weak = cx.weak_entity();
  // The open menu shows the same threads that a pick will act on, since `thread_menu_row` and the
  // snooze and delete handlers read `menu_targets` too.
  const std::vector<std::uint64_t> chosen = menu_thread == thread ? menu_targets() : targets(thread);
  const auto page = static_cast<ThreadMenuPage>(thread_menu_page);
  fendrel::Div body = column(0);
  // Lets the column become shorter than its rows, which the scrolling around it needs.
  body.style().min_size.height = Length(px(0));

  // Used by the main, group and snooze pages. Rename starts with its input, and the delete page
  // has its question in this place.
  const auto header = [&] {
    body = auto(std::move(body)).child(line(threads::menu_header(*this, chosen), 12, palette.muted).id(named("ai-thread-menu-header")));
    body = auto(std::move(body)).child(rule(palette));
  };
  // A kit menu row that Tab can reach; `picked` then gives it its action. The detail is the second
  // text of the row, and `selected` marks the choice in force.
  const auto item = [&](fendrel::ElementId id, std::string label, std::optional<std::string> detail, bool selected) {
    std::optional<fendrel::SharedString> shown_detail;
    if (detail)
      shown_detail = fendrel::SharedString(std::move(*detail));
    return components::menu_item(std::move(id), fendrel::SharedString(std::move(label)),
                                 std::move(shown_detail), selected, app)
        .tab_index(0);
  };

  switch (page) {
    case ThreadMenuPage::Main: {
      header();
      // The rows come as data. The id of a row names its element and is also the text
      // `thread_menu_row` compares, so a changed id has to change in both places or the row does
      // nothing.
      for (threads::MenuRow& row : threads::main_rows(*this, thread, chosen, thread_view::now())) {
        if (row.divider) {
          body = auto(std::move(body)).child(rule(palette));
          continue;
        }
        Button button = item(named(row.id), row.label, std::nullopt, false).disabled(row.disabled);
        if (const std::optional<Symbol> symbol = menu_symbol(row.icon))
          button = auto(std::move(button))
                       .icon(components::icon(*symbol))
                       .icon_size(fendrel_component::styled::ComponentSize::custom(px(14)));
        if (!row.tooltip.empty())
          button = auto(std::move(button)).tooltip(fendrel::SharedString(row.tooltip));
        // Colours the text of a row that the data marks as dangerous; its icon and behaviour are
        // those of the others.
        if (row.danger)
          button.style().text.color = palette.danger;
        // A copy for the handler, which runs after this loop's `row` is gone.
        const std::string id = row.id;
        body = auto(std::move(body)).child(picked(std::move(button), row.disabled, weak,
                                                  [id, thread](Ai& ai, fendrel::Window& w, Cx& c) {
                                                    ai.thread_menu_row(id, thread, w, c);
                                                  }));
      }
      break;
    }
    case ThreadMenuPage::Rename: {
      // Checked again on each build, so the button follows the text as it stands. The check is the
      // same one that decides whether the name can be used.
      const bool valid = threads::rename_text(rename_input.read(app).text().to_string()).has_value();
      Button save = components::icon_button(named("ai-thread-name-save"), "Save name", Symbol::Check)
                        .disabled(!valid)
                        .on_click(on_panel(weak, [](Ai& ai, fendrel::Window& w, Cx& c) { ai.rename_thread(w, c); }));
      fendrel::Div row = form_row().child(field(rename_input, "ai-thread-name")).child(std::move(save));
      // Enter in the input saves as the button does, though it also runs while the button is
      // disabled.
      row = on_confirm(std::move(row), weak, [](Ai& ai, fendrel::Window& w, Cx& c) { ai.rename_thread(w, c); });
      body = auto(std::move(body)).child(std::move(row));
      break;
    }
    case ThreadMenuPage::Group: {
      header();
      // Null when the thread has gone, and then no row below is marked as chosen. The pointer is
      // used only during this build, never kept by a handler.
      const Thread* shown = thread_index(thread) ? &threads[*thread_index(thread)] : nullptr;
      // Marked when the thread exists and has no group. Passing no group to `move_to_group` clears
      // it and leaves the grouping of the list unchanged.
      body = auto(std::move(body))
                 .child(picked(item(named("ai-thread-ungroup"), "No group", std::nullopt, shown && !shown->group),
                               false, weak, [thread](Ai& ai, fendrel::Window& w, Cx& c) {
                                 ai.move_to_group(thread, std::nullopt, w, c);
                               }));
      // A group's row is named by its place in the list, as the rows of
      // other lists are: a group's own name may be any text.
      std::uint64_t n = 0;
      for (const fendrel::SharedString& name : groups()) {
        // The mark follows the thread the menu was opened on, while a pick moves everything
        // `targets` gives for it; a selection spread over several groups therefore shows just that
        // thread's group.
        const bool here = shown && shown->group && shown->group->view() == name.view();
        // The handler keeps the group's name and not its number, so a pick still means the name
        // that was shown if the list of groups has changed since.
        body = auto(std::move(body))
                   .child(picked(item(fendrel::ElementId::named_integer(
                                          fendrel::SharedString::from_static("ai-thread-group"), n++),
                                      std::string(name.view()), std::nullopt, here),
                                 false, weak, [thread, name](Ai& ai, fendrel::Window& w, Cx& c) {
                                   ai.move_to_group(thread, name, w, c);
                                 }));
      }
      body = auto(std::move(body)).child(rule(palette));
      // The same test `create_group` applies, so the button is enabled just for text that gives a
      // usable name.
      const bool valid = thread_view::group_name(group_input.read(app).text().to_string()).has_value();
      Button move = Button(named("ai-new-group-save"))
                        .label("Move")
                        .small()
                        .disabled(!valid)
                        .on_click(on_panel(weak, [](Ai& ai, fendrel::Window& w, Cx& c) { ai.create_group(w, c); }));
      fendrel::Div row = form_row().child(field(group_input, "ai-new-group")).child(std::move(move));
      // Enter with unusable text changes nothing, because `create_group` returns before it moves a
      // thread.
      row = on_confirm(std::move(row), weak, [](Ai& ai, fendrel::Window& w, Cx& c) { ai.create_group(w, c); });
      body = auto(std::move(body)).child(std::move(row)).child(line("1–40 characters", 11, palette.muted));
      break;
    }
    case ThreadMenuPage::Snooze: {
      header();
      // One reading of the clock serves the presets and their details, so both agree on which day
      // is today. On a Friday at 16:00, This evening shows as 6:00 PM and Tomorrow as Sat 9:00 AM.
      const std::int64_t now = thread_view::now();
      for (const thread_view::SnoozePreset& preset : thread_view::snooze_presets(now)) {
        // The handler keeps the instant and not the delay, so the thread wakes at the time the row
        // showed: In 1 hour, picked ten minutes after the page was built, ends 50 minutes after
        // the pick.
        const std::int64_t until = preset.time;
        body = auto(std::move(body))
                   .child(picked(item(named(preset.id), preset.label, thread_view::snooze_detail(preset.time, now),
                                      false),
                                 false, weak, [until](Ai& ai, fendrel::Window& w, Cx& c) {
                                   // Picked late, when the menu no longer holds, the row does
                                   // nothing rather than snooze threads it was not opened for.
                                   if (ai.menu_still_open(w, c))
                                     ai.snooze(ai.menu_targets(), until, w, c);
                                 }));
      }
      break;
    }
    case ThreadMenuPage::Delete: {
      // The question, note and button label are made together from the chosen threads, so they
      // speak of the same set.
      const threads::DeleteTexts texts = threads::delete_texts(*this, chosen);
      fendrel::Div question = fendrel::div();
      question.style().display = fendrel::Display::Flex;
      question.style().align_items = fendrel::AlignItems::Center;
      question.style().gap = fendrel::SizeRefinement<DefiniteLength>{DefiniteLength(px(6)), DefiniteLength(px(6))};
      question = auto(std::move(question))
                                  .child(auto(components::icon(Symbol::Delete))
                                             .size(fendrel::Size<Length>{Length(px(14)), Length(px(14))})
                                             .text_color(palette.danger))
                                  .child(line(texts.question, 13, palette.text));
      fendrel::Div note = line(texts.note, 12, palette.muted);
      // Cancel stands before the confirming button, so Tab reaches it first. It closes the menu
      // and touches no thread.
      fendrel::Div cancel = picked(Button(named("ai-thread-delete-cancel")).label("Cancel").small().ghost(), false, weak,
                                   [](Ai& ai, fendrel::Window& w, Cx& c) { ai.close_thread_menu(false, w, c); });
      fendrel::Div confirm = picked(Button(named("ai-thread-delete-confirm")).label(texts.confirm).small().danger(),
                                    false, weak, [](Ai& ai, fendrel::Window& w, Cx& c) {
                                      if (!ai.menu_still_open(w, c))
                                        return;
                                      // A list of its own, taken before the selection is cleared,
                                      // so neither the clearing nor the deletions can change which
                                      // threads the loop visits.
                                      const std::vector<std::uint64_t> doomed = ai.menu_targets();
                                      ai.marked.clear();
                                      for (std::uint64_t id : doomed)
                                        ai.delete_thread(id, w, c);
                                    });
      // The row is the one the forms use, here with its buttons pushed to the right end.
      fendrel::Div buttons = form_row().child(std::move(cancel)).child(std::move(confirm));
      buttons.style().justify_content = fendrel::AlignContent::FlexEnd;
      // The question is modal: it has the keys from its opening (Tab then
      // reaches its answers, Escape closes the menu), and a reader hears it
      // as a dialog named by the question and described by its note.
      body = auto(std::move(body))
                 .role(fendrel::A11yRole::Dialog)
                 .aria_label(fendrel::SharedString(texts.question))
                 .aria_description(fendrel::SharedString(texts.note))
                 .child(std::move(question).id(named("ai-thread-delete-question")))
                 .child(std::move(note))
                 .child(std::move(buttons));
      break;
    }
  }

  // The rows have a focus handle apart from the menu's; the delete page is given the keys through
  // it when it opens.
  tavrolith_ui::soft::MenuScroll scroll(
      std::move(body).track_focus(thread_menu_rows_focus).id(named("ai-thread-actions-rows")));
  scroll = auto(std::move(scroll)).fade_color(tavrolith_ui::soft::floating_fade_color(app));
  // The menu stays 28 px shorter than the viewport: 600 gives at most 572 px. A viewport under 28
  // px gives 0, never a negative height.
  scroll.style().max_size.height = Length(px(std::max(viewport - 28.0f, 0.0f)));
  scroll.style().min_size.height = Length(px(0));
  fendrel::Div content = column(0);
  content.style().size.width = Length(fendrel::relative(1));
  // The pages have no way back: Escape closes the popover from any page,
  // and it opens again on the main page.
  content = with_arrow_keys(std::move(content).track_focus(thread_menu_focus), cx, &Ai::thread_menu_key);
  return fendrel::into_any_element(
      std::move(content).id(named("ai-thread-actions")).child(std::move(scroll).render(window, app)));
}

// Runs the main page's row whose id is `row`. Some rows act on `thread` alone (rename, title,
// terminal, worktree, paths), others on the whole selection in `chosen`. An id that matches
// nothing is ignored.
void Ai::thread_menu_row(const std::string& row, std::uint64_t thread, fendrel::Window& window, Cx& cx) {
  if (!menu_still_open(window, cx))
    return;
  // Read before any branch runs, since a branch may close the menu and the list of targets belongs
  // to the open menu.
  const std::vector<std::uint64_t> chosen = menu_targets();
  const std::optional<std::size_t> index = thread_index(thread);
  if (!index)
    return;
  // Changes the page and asks for a redraw; the menu itself stays open.
  const auto show = [&](ThreadMenuPage page) {
    thread_menu_page = static_cast<std::uint8_t>(page);
    cx.notify();
  };
  if (row == "ai-workspace-path") {
    // The clipboard takes text: bytes of the path that are not UTF-8 are
    // replaced.
    copy_text(base::unicode::lossy(thread_directory(threads[*index]).string()),
              fendrel::SharedString("Working folder copied"), window, cx.app());
    close_thread_menu(false, window, cx);
  } else if (row == "ai-worktree-create") {
    // The card over the thread asks first; its confirmation makes the
    // worktree.
    request_worktree(thread, window, cx);
    close_thread_menu(false, window, cx);
  } else if (row == "ai-issue-thread") {
    close_thread_menu(false, window, cx);
    open_issues(window, cx);
  } else if (row == "ai-thread-rename") {
    start_rename(thread, window, cx);
  } else if (row == "ai-thread-write-title") {
    write_title(thread, window, cx);
  } else if (row == "ai-thread-terminal") {
    continue_in_terminal(thread, window, cx);
  } else if (row == "ai-thread-copy-session") {
    // A thread without a session has nothing to copy, and the menu just closes.
    if (threads[*index].session_id)
      copy_text(*threads[*index].session_id, fendrel::SharedString("Session ID copied"), window, cx.app());
    close_thread_menu(false, window, cx);
  } else if (row == "ai-thread-pin") {
    toggle_pin(chosen, window, cx);
  } else if (row == "ai-thread-unread") {
    mark_unread(chosen, window, cx);
  } else if (row == "ai-thread-settle") {
    settle(chosen, window, cx);
  } else if (row == "ai-thread-snooze") {
    show(ThreadMenuPage::Snooze);
  } else if (row == "ai-thread-wake") {
    // Waking is a snooze until 0: `snooze` writes the 0, takes the thread out of the settled ones
    // and arms the wake task again for the snoozes that remain.
    snooze(chosen, 0, window, cx);
  } else if (row == "ai-thread-move") {
    group_input.update(cx.app(), [&](TextInput& input, fendrel::Context<TextInput>& icx) {
      // The one group input serves a new group here and a renamed one in
      // the group's menu; each says which.
      input.set_placeholder(fendrel::SharedString::from_static("New group name"));
      // Text left from an earlier use of the shared input is dropped here, so an old name cannot
      // be taken for the new group.
      input.set_value(std::string(), window, icx);
      input.focus(window, icx.app());
    });
    show(ThreadMenuPage::Group);
  } else if (row == "ai-thread-archive") {
    archive_thread(chosen, window, cx);
  } else if (row == "ai-thread-delete") {
    // Nothing is deleted yet; the page asks first, and its confirming button reads the targets
    // again.
    show(ThreadMenuPage::Delete);
    // The entry that had the keys is gone with the main page.
    window.focus(thread_menu_rows_focus);
  }
}

}  // namespace desktop::ai

// ---------------------------------------------------------------------------
// The group menu of a custom group's header, and the Arrange menu.

namespace desktop::ai {

// The menu of a custom group's header, built as the thread menu is. `keyed` says that the keys are
// on the header, which shows the trigger without a pointer over it.
fendrel::AnyElement Ai::group_menu(const fendrel::SharedString& group, bool keyed, fendrel::Window&, Cx& cx) {
  const std::string name(group.view());
  // `renaming_group` is the group whose menu is open, on either page; `group_naming` says whether
  // the page shown is the name form.
  const bool open = renaming_group && renaming_group->view() == group.view();
  // The ids hold the group's name, so after a rename the header has a new trigger and popover
  // rather than the old ones.
  Button trigger = components::icon_button(named("ai-group-more-" + name), "Group actions", Symbol::Ellipsis);
  trigger.style().size = fendrel::SizeRefinement<Length>{Length(px(24)), Length(px(24))};
  fendrel::WeakEntity<Ai> weak = cx.weak_entity();
  fendrel_component::popover::Popover popover =
      fendrel_component::popover::Popover(named("ai-group-menu-" + name))
          .trigger(std::move(trigger))
          .open(open)
          .track_focus(thread_menu_focus)
          .content_builder([weak, group](fendrel_base::popover::PopoverState&, fendrel::Window& window,
                                         fendrel::Context<fendrel_base::popover::PopoverState>& pcx) {
            std::optional<fendrel::Entity<Ai>> panel = weak.upgrade();
            if (!panel)
              return fendrel::into_any_element(fendrel::div());
            return pcx.app().update_entity(*panel, [&](Ai& ai, Cx& acx) { return ai.group_menu_content(group, window, acx); });
          })
          .on_open_change([weak, group](const bool& opened, fendrel::Window& window, fendrel::App& app) {
            std::optional<fendrel::Entity<Ai>> panel = weak.upgrade();
            if (!panel)
              return;
            // Opening and closing go through the panel, and the redraw asked for at the end shows
            // the new state either way.
            app.update_entity(*panel, [&](Ai& ai, Cx& acx) {
              // Pressed from the keys ("Group actions" reached with Tab),
              // the menu gives the keyboard back to the list.
              if (opened)
                ai.open_group_menu(group, window.last_input_modality() == fendrel::InputModality::Keyboard, window,
                                   acx);
              else if (ai.renaming_group && ai.renaming_group->view() == group.view())
                ai.close_group_menu(window, acx);
              acx.notify();
            });
          });
  popover.style().size.width = Length(px(240));
  popover.style().padding = fendrel::EdgesRefinement<DefiniteLength>::all(DefiniteLength(px(4)));
  // A press on the trigger is the menu's, not the header's fold or drag.
  // Shown while the keys are on the header too, so that Tab reaches it.
  const bool shown = open || keyed;
  fendrel::Div wrapper = fendrel::div();
  wrapper.style().flex_shrink = 0.0f;
  // Hidden rather than left out, so that the hover rule below has an element to show again.
  if (!shown)
    wrapper.style().visibility = fendrel::Visibility::Hidden;
  wrapper = auto(std::move(wrapper))
                .on_mouse_down(fendrel::MouseButton::Left,
                               [](const fendrel::MouseDownEvent&, fendrel::Window&, fendrel::App& app) {
                                 app.set_propagate_event(false);
                               })
                .child(tavrolith_ui::soft::floating(std::move(popover), 12, cx.app()));
  // While neither the menu nor the keys hold it visible, the trigger appears when the pointer is
  // over the header's "thread-section" hover group. Once open it stays visible with the pointer
  // elsewhere.
  if (!shown)
    wrapper = auto(std::move(wrapper)).group_hover("thread-section", [](fendrel::StyleBuilder b) {
      return std::move(b).visibility(fendrel::Visibility::Visible);
    });
  return fendrel::into_any_element(std::move(wrapper));
}

// Two pages under one id: the name form while `group_naming` is set, else the list of actions.
// Rename group leads from the second to the first.
fendrel::AnyElement Ai::group_menu_content(const fendrel::SharedString& group, fendrel::Window& window, Cx& cx) {
  give_menu_first_row_the_keys(window);
  fendrel::App& app = cx.app();
  const tavrolith_ui::theme::Palette& palette = app.global<tavrolith_ui::theme::Palette>();
  fendrel::WeakEntity<Ai> weak = cx.weak_entity();
  fendrel::Div body = column(0);
  if (group_naming) {
    const bool valid = thread_view::group_name(group_input.read(app).text().to_string()).has_value();
    Button save = Button(named("ai-group-name-save"))
                      .label("Save")
                      .small()
                      .disabled(!valid)
                      .on_click(on_panel(weak, [](Ai& ai, fendrel::Window& w, Cx& c) { ai.rename_group(w, c); }));
    fendrel::Div row = form_row().child(field(group_input, "ai-group-name")).child(std::move(save));
    // Enter with unusable text leaves the group as it is: `rename_group` returns early and the
    // form stays for another try.
    row = on_confirm(std::move(row), weak, [](Ai& ai, fendrel::Window& w, Cx& c) { ai.rename_group(w, c); });
    body = auto(std::move(body)).child(std::move(row)).child(line("1–40 characters", 11, palette.muted));
    // The form returns here without the menu's arrow keys, so Up and Down pressed in the input are
    // left to it.
    return fendrel::into_any_element(std::move(body).id("ai-group-actions").track_focus(thread_menu_focus));
  }
  // Takes string literals only: `from_static` keeps the text by reference, so it has to live as
  // long as the program.
  const auto item = [&](const char* id, const char* label, std::optional<const char*> detail) {
    std::optional<fendrel::SharedString> shown;
    if (detail)
      shown = fendrel::SharedString::from_static(*detail);
    return components::menu_item(named(id), fendrel::SharedString::from_static(label), std::move(shown), false, app)
        .tab_index(0);
  };
  // Each entry answers Enter and Space itself, as the thread menu's do.
  fendrel::Div rows = column(0);
  rows = auto(std::move(rows))
             .child(picked(item("ai-group-rename", "Rename group", std::nullopt), false, weak,
                           [group](Ai& ai, fendrel::Window& w, Cx& c) {
                             // Set before the redraw, which then builds the form in place of these
                             // rows. The input starts with the group's present name, ready to be
                             // edited.
                             ai.group_naming = true;
                             ai.group_input.update(c.app(), [&](TextInput& input, fendrel::Context<TextInput>& icx) {
                               input.set_placeholder(fendrel::SharedString::from_static("Group name"));
                               input.set_value(std::string(group.view()), w, icx);
                               input.focus(w, icx.app());
                             });
                             c.notify();
                           }))
             .child(picked(item("ai-group-remove", "Remove group", "Its threads stay, without a group."), false, weak,
                           [group](Ai& ai, fendrel::Window& w, Cx& c) { ai.ungroup(group, w, c); }));
  // Offered only while the list shows the active threads, as nothing in the archive is left to
  // archive.
  if (!thread_view.archived) {
    // True when at least one thread of the group can go: neither pinned nor archived, not busy and
    // not waiting for a worktree. Otherwise the entry is shown disabled.
    bool some = false;
    for (const Thread& thread : threads)
      if (thread.group && thread.group->view() == group.view() && !thread.pinned && !thread.archived &&
          !thread.busy && !thread.creating_worktree)
        some = true;
    rows = auto(std::move(rows))
               .child(picked(item("ai-group-archive", "Archive all", "Running threads stay.").disabled(!some), !some,
                             weak, [group](Ai& ai, fendrel::Window& w, Cx& c) {
                               // Collected again at the pick, since threads may have started or
                               // ended since the menu was drawn.
                               std::vector<std::uint64_t> ids;
                               bool archivable = false;
                               for (const Thread& thread : ai.threads)
                                 if (thread.group && thread.group->view() == group.view() && !thread.pinned &&
                                     !thread.archived) {
                                   // A running thread is listed as well, and only `archivable`
                                   // tells whether any could go: one idle and one busy thread give
                                   // two ids and true, the busy one alone gives one id and false.
                                   ids.push_back(thread.id);
                                   archivable = archivable || (!thread.busy && !thread.creating_worktree);
                                 }
                               // Every thread has become busy, or none is left, since the entry
                               // was drawn; the menu closes and nothing is archived.
                               if (!archivable) {
                                 ai.close_group_menu(w, c);
                                 return;
                               }
                               // Archiving closes the menus and hands the
                               // keys back as this one took them.
                               ai.renaming_group.reset();
                               ai.group_naming = false;
                               ai.archive_thread(std::move(ids), w, c);
                             }));
  }
  // The two focus handles are those of the thread menu, so its key method serves here unchanged.
  body = with_arrow_keys(std::move(body).child(std::move(rows).track_focus(thread_menu_rows_focus)), cx,
                         &Ai::thread_menu_key);
  return fendrel::into_any_element(std::move(body).id("ai-group-actions").track_focus(thread_menu_focus));
}

// The Arrange menu: three sets of choices (status, grouping, sort) and a Reset. Each choice
// carries a small function that changes the panel's `thread_view`, and `option` adds what follows
// every choice. The checks are read from the same view on each build.
fendrel::AnyElement Ai::thread_filter(float viewport, fendrel::Window& window, Cx& cx) {
  fendrel::App& app = cx.app();
  const tavrolith_ui::theme::Palette& palette = app.global<tavrolith_ui::theme::Palette>();
  fendrel::WeakEntity<Ai> weak = cx.weak_entity();
  using thread_view::GroupBy;
  using thread_view::SortBy;
  using thread_view::ThreadView;
  const ThreadView& view = thread_view;
  // Counts all archived threads, whichever list is shown, for the label of the Archived choice.
  std::size_t archived = 0;
  for (const Thread& thread : threads)
    archived += thread.archived ? 1 : 0;

  fendrel::Div body = column(1);
  // Each set of choices is a group named by its title, so that a reader
  // on a choice hears which set it belongs to ("Group by", then "None").
  std::optional<fendrel::Div> set;
  std::string set_id;
  std::string set_title;
  // Puts the open set into the body as one named group; with no set open it does nothing, so
  // `title` can call it freely.
  const auto end_set = [&] {
    if (!set)
      return;
    body = auto(std::move(body))
               .child(std::move(*set)
                          .role(fendrel::A11yRole::RadioGroup)
                          .aria_label(fendrel::SharedString(set_title))
                          .id(named(set_id)));
    set.reset();
  };
  // Ends the set before it and starts a new one, into which each later `option` goes until
  // `end_set`.
  const auto title = [&](const char* id, const char* text) {
    end_set();
    fendrel::Div shown = line(text, 11, palette.muted);
    shown.style().padding.top = shown.style().padding.bottom = DefiniteLength(px(4));
    set = column(1).child(std::move(shown));
    set_id = id;
    set_title = text;
  };
  // A choice of its set reads as a radio button, checked while in force;
  // the set's action (Reset) has no `checked`.
  const auto option = [&](std::string id, std::string label, std::optional<const char*> detail,
                          std::optional<bool> checked, std::function<void(ThreadView&)> change) {
    std::optional<fendrel::SharedString> shown;
    if (detail)
      shown = fendrel::SharedString::from_static(*detail);
    // Without a `checked` the row is drawn unselected and keeps its plain button role.
    Button row = components::menu_item(named(std::move(id)), fendrel::SharedString(std::move(label)), std::move(shown),
                                       checked.value_or(false), app);
    if (checked)
      row = auto(std::move(row))
                .role(fendrel_component::button::ButtonRole::named(fendrel::A11yRole::RadioButton))
                .selected(*checked);
    // Enter and Space choose as a click does, as the thread menu's rows do.
    fendrel::Div& into = set ? *set : body;
    into = auto(std::move(into))
               .child(picked(std::move(row).tab_index(0), false, weak,
                             [change = std::move(change)](Ai& ai, fendrel::Window&, Cx& c) {
                               // The change comes first, then what must not outlast it: an open
                               // thread menu is dropped, its page is put back to main, and the
                               // list returns to the top because its rows may now stand in another
                               // order.
                               change(ai.thread_view);
                               ai.menu_thread.reset();
                               ai.thread_menu_page = static_cast<std::uint8_t>(ThreadMenuPage::Main);
                               ai.thread_list.scroll_to_item(0, fendrel::ItemScrollAlignment::Top);
                               c.notify();
                             }));
  };

  title("ai-arrange-status", "Status");
  option("ai-show-threads", "Active", std::nullopt, !view.archived, [](ThreadView& v) { v.archived = false; });
  option("ai-show-archived", "Archived (" + std::to_string(archived) + ")", std::nullopt, view.archived,
         [](ThreadView& v) { v.archived = true; });
  // The set has to be in the body before the divider is added; a set still open at that point
  // would land below it.
  end_set();
  body = auto(std::move(body)).child(rule(palette));
  title("ai-arrange-group", "Group by");
  option("ai-group-none", "None", std::nullopt, view.group == GroupBy::None, [](ThreadView& v) { v.group = GroupBy::None; });
  option("ai-group-date", "Date", std::nullopt, view.group == GroupBy::Date, [](ThreadView& v) { v.group = GroupBy::Date; });
  option("ai-group-provider", "Provider", std::nullopt, view.group == GroupBy::Provider,
         [](ThreadView& v) { v.group = GroupBy::Provider; });
  option("ai-group-custom", "Custom groups", "Add threads from their ⋯ menu", view.group == GroupBy::Custom,
         [](ThreadView& v) { v.group = GroupBy::Custom; });
  option("ai-group-inbox", "Inbox", "Working, snoozed, and settled shelves", view.group == GroupBy::Inbox,
         [](ThreadView& v) {
           // Inbox brings its own sort along, though another can be picked afterwards. Leaving
           // Inbox does not undo it: going on to None keeps the sort by activity, so the list
           // still counts as arranged.
           v.group = GroupBy::Inbox;
           v.sort = SortBy::Activity;
         });
  end_set();
  body = auto(std::move(body)).child(rule(palette));
  title("ai-arrange-sort", "Sort by");
  option("ai-sort-created", "Date created", std::nullopt, view.sort == SortBy::Created,
         [](ThreadView& v) { v.sort = SortBy::Created; });
  option("ai-sort-activity", "Last activity", std::nullopt, view.sort == SortBy::Activity,
         [](ThreadView& v) { v.sort = SortBy::Activity; });
  option("ai-sort-name", "Name", std::nullopt, view.sort == SortBy::Name, [](ThreadView& v) { v.sort = SortBy::Name; });
  end_set();
  // Reset is offered only when there is something the view counts as arranged; it stands after a
  // divider and outside the sets, since it is an action and not a choice.
  if (view.arranged()) {
    body = auto(std::move(body)).child(rule(palette));
    option("ai-thread-view-reset", "Reset", std::nullopt, std::nullopt, [](ThreadView& v) { v.reset(); });
  }

  tavrolith_ui::soft::MenuScroll scroll(
      std::move(body).track_focus(arrange_rows_focus).id(named("ai-thread-filter-rows")));
  scroll = auto(std::move(scroll)).fade_color(tavrolith_ui::soft::floating_fade_color(app));
  // The same limit as in the thread menu: 28 px less than the viewport, and never below 0.
  scroll.style().max_size.height = Length(px(std::max(viewport - 28.0f, 0.0f)));
  scroll.style().min_size.height = Length(px(0));
  fendrel::Div content = column(0);
  content.style().size.width = Length(fendrel::relative(1));
  // The popover gives the keys to the menu itself on opening, from where
  // the arrows reach its choices.
  content = with_arrow_keys(std::move(content).track_focus(list_focus), cx, &Ai::arrange_menu_key);
  return fendrel::into_any_element(
      std::move(content).id(named("ai-thread-filter-options")).child(std::move(scroll).render(window, app)));
}

}  // namespace desktop::ai
