// The paperclip menu and the error card of the composer.
#include <algorithm>
#include <string>

#include "desktop/ai/ai.h"
#include "desktop/ai/usage/limit.h"
#include "desktop/ai/composer/parts.h"
#include "desktop/ai/file_links.h"
#include "desktop/ai/queue/queue_view.h"
#include "desktop/palette/palette.h"
#include "fendrel/window/window.h"
#include "fendrel_base/element_ext/element_ext.h"
#include "fendrel_component/popover/popover.h"
#include "tavrolith_ui/soft/soft.h"

namespace desktop::ai {

namespace {

namespace protocol = engine::protocol;
using fendrel_component::button::Button;
using tavrolith_ui::components::Symbol;

// Empty text counts as blank, since all_of holds for an empty range. Just these six ASCII
// characters are skipped: " \n" is blank, while a no-break space counts as text.
bool actions_blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; });
}

// Takes 9 px of height in all: the 1 px rule and a 4 px margin on either side.
fendrel::Div actions_separator(const tavrolith_ui::theme::Palette& palette) {
  fendrel::Div rule = fendrel::div();
  rule.style().size.height = fendrel::Length(fendrel::px(1));
  rule.style().margin.top = rule.style().margin.bottom = fendrel::Length(fendrel::px(4));
  rule.style().background = fendrel::Fill(palette.divider);
  return rule;
}

// Ended without finishing: stopped, failed or otherwise cut off.
bool actions_unfinished(const Thread& thread) {
  // A turn that has no outcome yet is not unfinished. A true result also guarantees that
  // last_outcome holds a value, which error_state relies on when it dereferences it.
  return thread.last_submission && thread.last_outcome && *thread.last_outcome != protocol::TurnStatus::Completed;
}

}  // namespace

// A snapshot taken afresh by each caller: once to draw the button, once for the rows and again at
// the click. With no thread selected it is the default state.
composer::MenuState Ai::menu_state(const fendrel::App& app) const {
  composer::MenuState state;
  if (selected >= threads.size())
    return state;
  const Thread& thread = threads[selected];
  // Any one of the three makes a draft, so a lone attachment or quick action without text can be
  // stashed or used to steer.
  state.draft = !actions_blank(thread.composer.read(app).text().to_string()) || !thread.attachments.empty() ||
                thread.action.has_value();
  state.busy = thread.busy;
  state.stopping = thread.stopping;
  state.preparing = thread.creating_worktree;
  state.queue_edit = thread.queue_edit.has_value();
  state.staging = thread.staging > 0;
  state.stashed = stash.size();
  state.steerable = thread.can_steer();
  return state;
}

// As the popover's own closing does: the composer input takes the keyboard
// back, so that what the entry then does starts from a closed menu.
void Ai::close_context_menu(fendrel::Window& window, Cx& cx) {
  menu_open = false;
  focus_thread(window, cx);
}

// Only opening can be refused, while a worktree is being made; closing goes through in every
// state. Opening first shuts the other two popovers, and closing passes menu_focus on so that the
// keyboard can be handed back from the menu.
void Ai::set_context_menu_open(bool open, fendrel::Window& window, Cx& cx) {
  if (open && selected < threads.size() && threads[selected].creating_worktree)
    return;
  menu_open = open;
  if (open)
    close_popovers({Popover::Options, Popover::BranchPicker});
  else
    focus_after_popover(menu_focus, window, cx);
  cx.notify();
}

// The entry is checked again here because the thread may have moved on since the rows were drawn,
// for example when the turn ended with the menu still open. A refused entry leaves the menu as it
// is. An accepted one closes the menu before the switch: closing focuses the composer, and doing
// that afterwards could take the focus from whatever the action had just opened.
void Ai::composer_action(composer::MenuEntry entry, fendrel::Window& window, Cx& cx) {
  const composer::MenuState state = menu_state(cx.app());
  if (!composer::entry_enabled(state, entry))
    return;
  close_context_menu(window, cx);
  switch (entry) {
    case composer::MenuEntry::Files:
      pick_attachments(false, window, cx);
      break;
    case composer::MenuEntry::Folder:
      pick_attachments(true, window, cx);
      break;
    case composer::MenuEntry::Mention:
      start_mention(window, cx);
      break;
    case composer::MenuEntry::Stash:
      stash_shortcut(window, cx);
      break;
    case composer::MenuEntry::StashOpen:
      // Raises just the flag; the notify after the switch gets it drawn.
      stash_open = true;
      break;
    case composer::MenuEntry::Steer:
      steer_draft(window, cx);
      break;
    case composer::MenuEntry::Stop:
      stop(cx);
      break;
  }
  cx.notify();
}

// Builds the paperclip button together with its popover. The size and side of the menu come from
// where the button stood at the last prepaint, so they follow a moved button one draw later.
fendrel::AnyElement Ai::context_menu(float window_width, float window_height, fendrel::Window&, Cx& cx) {
  const composer::MenuState state = menu_state(cx.app());
  Button trigger = composer::square(composer::named("ai-context-toggle"), "Attachments and actions", Symbol::Paperclip,
                                    "Attachments and actions", 32)
                       .disabled(state.preparing);
  fendrel::WeakEntity<Ai> weak = cx.weak_entity();
  // At most 300 px, and 32 px less than a narrow window: a window of 280 gives 248. Below 32 the
  // result is negative, which context_menu_content clamps to zero.
  const float width = std::min(300.0f, window_width - 32.0f);
  // The menu stands above the button, and below it when there is more room
  // there, and is no taller than the room on its side (it scrolls inside),
  // so that it never covers the button that opened it: the room runs from
  // the button, less the popover's gap, to the popup's margin from the
  // window's edge.
  constexpr float k_menu_gap = 4;
  constexpr float k_menu_margin = 8;
  // The height used until the button has been measured once; afterwards it is the upper limit for
  // the room found.
  float height = window_height - 44.0f;
  auto placement = fendrel_component::popover::PopoverPlacement::AboveStart;
  // In a window 600 high, a 32 px button at y 540 has 540 - 12 = 528 above and 600 - 572 - 12 = 16
  // below, so the menu stays above with a height of 528. At y 100 it has 88 above and 456 below,
  // so it opens below with 456. Equal room keeps it above.
  if (const std::optional<fendrel::Bounds<fendrel::Pixels>>& at = *context_trigger) {
    const float above = at->origin.y.value() - k_menu_gap - k_menu_margin;
    const float below = window_height - (at->origin.y.value() + at->size.height.value()) - k_menu_gap - k_menu_margin;
    if (below > above)
      placement = fendrel_component::popover::PopoverPlacement::BelowStart;
    height = std::min(height, std::max(above, below));
  }
  fendrel_component::popover::Popover menu =
      fendrel_component::popover::Popover(composer::named("ai-context-menu"))
          .trigger(std::move(trigger))
          .placement(placement)
          .open(menu_open && !state.preparing)
          .track_focus(menu_focus)
          .content_builder([weak, width, height](fendrel_base::popover::PopoverState&, fendrel::Window& window,
                                                 fendrel::Context<fendrel_base::popover::PopoverState>& pcx) {
            // The popover calls this later, when the panel may already be gone, so it holds a weak
            // handle and falls back to an empty element.
            std::optional<fendrel::Entity<Ai>> panel = weak.upgrade();
            if (!panel)
              return fendrel::into_any_element(fendrel::div());
            return pcx.app().update_entity(*panel, [&](Ai& ai, Cx& acx) {
              return ai.context_menu_content(width, height, window, acx);
            });
          })
          .on_open_change([weak](const bool& open, fendrel::Window& window, fendrel::App& app) {
            std::optional<fendrel::Entity<Ai>> panel = weak.upgrade();
            if (!panel)
              return;
            // Reports the popover's own opening and closing back to menu_open, which is what
            // open() is given at the next draw. Without it the two would disagree after Escape.
            app.update_entity(*panel, [&](Ai& ai, Cx& acx) { ai.set_context_menu_open(open, window, acx); });
          });
  fendrel::Div holder = fendrel::div();
  holder.style().position = fendrel::Position::Relative;
  holder.style().flex_shrink = 0.0f;
  // at and context_trigger point to the same value, so the bounds written here are the ones the
  // next call of context_menu reads. What is measured is the holder around the button.
  holder = fendrel_base::element_ext::on_prepaint(
      std::move(holder), [at = context_trigger](fendrel::Bounds<fendrel::Pixels> bounds, fendrel::Window&,
                                                fendrel::App&) { *at = bounds; });
  return fendrel::into_any_element(
      std::move(holder).child(tavrolith_ui::soft::floating(std::move(menu), 12, cx.app())));
}

// Lays out the tiles, the focused quick actions and the stash rows, and during a turn the steer
// and stop rows as well. Rows are greyed by entry_enabled, the same rule composer_action applies
// at the click, so the two can't drift apart.
fendrel::AnyElement Ai::context_menu_content(float width, float height, fendrel::Window& window, Cx& cx) {
  const tavrolith_ui::theme::Palette palette = composer::palette_of(cx.app());
  const composer::MenuState state = menu_state(cx.app());
  fendrel::Div column = composer::flex(fendrel::FlexDirection::Column, 4);
  column.style().size.width = fendrel::Length(fendrel::px(std::max(width, 0.0f)));
  column.style().padding = fendrel::EdgesRefinement<fendrel::DefiniteLength>::all(fendrel::DefiniteLength(fendrel::px(6)));
  // The inner handler copies just the entry. It outlives this call, so it must not use the locals
  // that the outer lambda captures by reference.
  const auto on = [&](composer::MenuEntry entry) {
    return cx.template listener<fendrel::ClickEvent>([entry](Ai& ai, const fendrel::ClickEvent&, fendrel::Window& w, Cx& icx) {
      ai.composer_action(entry, w, icx);
    });
  };
  fendrel::Div tiles = composer::flex(fendrel::FlexDirection::Row, 4);
  // auto(...) moves the row into a temporary of its own, so the chain doesn't work on the very
  // variable its result is assigned to. The same pattern recurs wherever an element is extended in
  // place. The tiles carry no disabled state: their one condition is that no worktree is being
  // made, and the popover is held shut during that time.
  tiles = auto(std::move(tiles))
              .child(composer::context_tile(composer::named("ai-attach"), Symbol::Paperclip, "Files", "Any type", false,
                                            palette)
                         .on_click(on(composer::MenuEntry::Files)))
              .child(composer::context_tile(composer::named("ai-attach-folder"), Symbol::FolderOpen, "Folder",
                                            "All its files", false, palette)
                         .on_click(on(composer::MenuEntry::Folder)))
              .child(composer::context_tile(composer::named("ai-mention-open"), Symbol::Folder, "Mention",
                                            "File, folder", false, palette)
                         .on_click(on(composer::MenuEntry::Mention)));
  column = auto(std::move(column)).child(std::move(tiles));
  fendrel::Div quick = composer::flex(fendrel::FlexDirection::Row, 4);
  for (fendrel::AnyElement& tile : focused_actions(cx))
    quick.push_child(std::move(tile));
  column = auto(std::move(column)).child(std::move(quick)).child(actions_separator(palette));

  Button stash_row = tavrolith_ui::components::menu_item("ai-stash", "Stash draft", std::nullopt, false, cx.app())
                         .tooltip(fendrel::SharedString(palette::key_hint("secondary-s")))
                         .disabled(!composer::entry_enabled(state, composer::MenuEntry::Stash))
                         .on_click(on(composer::MenuEntry::Stash));
  // The count is part of the label, so an empty stash reads "Stashed prompts (0)" and the row is
  // greyed.
  Button stash_open_row =
      tavrolith_ui::components::menu_item("ai-stash-open",
                                          "Stashed prompts (" + std::to_string(state.stashed) + ")", std::nullopt,
                                          false, cx.app())
          .disabled(!composer::entry_enabled(state, composer::MenuEntry::StashOpen))
          .on_click(on(composer::MenuEntry::StashOpen));
  column = auto(std::move(column)).child(std::move(stash_row)).child(std::move(stash_open_row));
  // Both rows make sense only during a turn. Stop greys once a stop is under way, and steer also
  // needs a draft, a steerable thread and no attachments still being staged.
  if (state.busy) {
    Button steer = tavrolith_ui::components::menu_item("ai-steer", "Steer with this draft", std::nullopt, false, cx.app())
                       .tooltip(fendrel::SharedString(palette::key_hint("secondary-enter")))
                       .disabled(!composer::entry_enabled(state, composer::MenuEntry::Steer))
                       .on_click(on(composer::MenuEntry::Steer));
    Button stop_row = tavrolith_ui::components::menu_item("ai-stop-menu", "Stop response", std::nullopt, false, cx.app())
                          .disabled(!composer::entry_enabled(state, composer::MenuEntry::Stop))
                          .on_click(on(composer::MenuEntry::Stop));
    column = auto(std::move(column)).child(actions_separator(palette)).child(std::move(steer)).child(std::move(stop_row));
  }
  // Taller than the window (a large zoom in a small window), the rows
  // scroll under a bar of their own.
  // The column holds the focus the popover moves into it, so that Escape
  // reaches the popover's own key context and closes the menu.
  tavrolith_ui::soft::MenuScroll scroll(
      fendrel::Stateful<fendrel::Div>(std::move(column).id("ai-context-actions").track_focus(menu_focus)));
  scroll = auto(std::move(scroll)).fade_color(tavrolith_ui::soft::floating_fade_color(cx.app()));
  // Width is fixed by both size and maximum, while height has just a maximum: a short menu stays
  // as tall as its rows and a long one scrolls.
  scroll.style().max_size.width = fendrel::Length(fendrel::px(std::max(width, 0.0f)));
  scroll.style().size.width = fendrel::Length(fendrel::px(std::max(width, 0.0f)));
  scroll.style().max_size.height = fendrel::Length(fendrel::px(std::max(height, 0.0f)));
  // A flex item won't shrink below its content by default. A minimum of zero lifts that, so that
  // the maximum height can take effect.
  scroll.style().min_size.height = fendrel::Length(fendrel::px(0));
  return std::move(scroll).render(window, cx.app());
}

// Draws what error_card_look decides and returns nothing when there is no selected thread or
// nothing to report. The handlers read the selected thread anew at the click, because the
// selection or its state may have changed since the draw.
std::optional<fendrel::AnyElement> Ai::error_card(fendrel::Window& window, Cx& cx) {
  if (selected >= threads.size())
    return std::nullopt;
  const Thread& thread = threads[selected];
  const composer::ErrorCard look = composer::error_card_look(composer::error_state(thread));
  if (!look.shown)
    return std::nullopt;
  const tavrolith_ui::theme::Palette palette = composer::palette_of(cx.app());
  fendrel::Div card = composer::card(palette, 6);
  fendrel::Div top = composer::flex(fendrel::FlexDirection::Row, 8);
  top.style().align_items = fendrel::AlignItems::FlexStart;
  // look.stopped is false whenever there is an error text, so an interrupted turn that also has an
  // error gets the danger mark and not the muted one.
  tavrolith_ui::components::Icon mark = tavrolith_ui::components::icon(look.stopped ? Symbol::Ban : Symbol::CircleAlert);
  mark.style().text.color = look.stopped ? palette.muted : palette.danger;
  fendrel::Div message = fendrel::div();
  message.style().max_size.height = fendrel::Length(fendrel::px(64));
  message.style().overflow.y = fendrel::Overflow::Scroll;
  // Growing from a basis of zero gives the message the width the icon leaves, however long its
  // text is; beyond 64 px of height it scrolls.
  message.style().flex_grow = 1.0f;
  message.style().flex_basis = fendrel::Length(fendrel::px(0));
  message.style().text.font_size = fendrel::AbsoluteLength(fendrel::px(12));
  // What the card shows is what its copy button copies, even when the
  // error has changed by the time of the click.
  const std::string shown_error = thread.error ? *thread.error : look.message;
  message.push_child(
      fendrel::into_any_element(fendrel::div().id("ai-error-text").child(fendrel::SharedString(shown_error))));
  top = auto(std::move(top)).child(std::move(mark)).child(tavrolith_ui::soft::soft_scroll(fendrel::Stateful<fendrel::Div>(std::move(message).id("ai-error")), palette.card));
  card = auto(std::move(card)).child(std::move(top));
  // A turn that failed on a used-up plan limit says when it can go on.
  if (thread.last_outcome == engine::protocol::TurnStatus::Failed)
    if (const std::optional<std::string> reset = usage::limit_reset(thread.usage.limits)) {
      fendrel::Div row = composer::flex(fendrel::FlexDirection::Row, 6);
      row.style().text.font_size = fendrel::AbsoluteLength(fendrel::px(12));
      row.style().text.color = palette.muted;
      // Read out as a paragraph of the card, under its id.
      fendrel::AriaProperties aria;
      aria.author_id = fendrel::SharedString::from_static("ai-limit-reset");
      card = auto(std::move(card)).child(fendrel::Stateful<fendrel::Div>(
          std::move(row)
              .child(fendrel::SharedString(*reset))
              .role(fendrel::A11yRole::Paragraph)
              .aria(std::move(aria))
              .aria_label(fendrel::SharedString(*reset))
              .id("ai-limit-reset")));
    }

  fendrel::Div actions = composer::flex(fendrel::FlexDirection::Row, 4);
  actions.style().justify_content = fendrel::AlignContent::FlexEnd;
  if (look.continue_shown) {
    Button carry_on = Button(composer::named("ai-continue"))
                          .ghost()
                          .label("Continue")
                          .tooltip(fendrel::SharedString::from_static(
                              "Ask the agent to check what already finished and carry on. The stopped message is not "
                              "sent again."))
                          .disabled(!look.resend_enabled)
                          .on_click(cx.template listener<fendrel::ClickEvent>(
                              [](Ai& ai, const fendrel::ClickEvent&, fendrel::Window&, Cx& icx) {
                                // The disabled state only reflects the last draw. Asking
                                // error_card_look again keeps a late click from continuing a
                                // thread that has become busy, or a newly selected one that can't
                                // be continued.
                                if (ai.selected < ai.threads.size() &&
                                    composer::error_card_look(composer::error_state(ai.threads[ai.selected])).resend_enabled)
                                  ai.continue_thread(ai.selected, icx);
                              }));
    carry_on.style().size.height = fendrel::Length(fendrel::px(28));
    actions = auto(std::move(actions)).child(std::move(carry_on));
  }
  // Whenever Continue is shown Retry is too, since a stopped turn is also an unfinished one. A
  // failed turn gets Retry alone.
  if (look.retry_shown)
    actions = auto(std::move(actions)).child(retry_button(window, cx));
  if (look.copy_shown) {
    actions = auto(std::move(actions))
                  .child(composer::square(composer::named("ai-error-copy"), "Copy error", Symbol::Copy, "Copy error", 28)
                             .on_click(cx.template listener<fendrel::ClickEvent>(
                                 [shown_error](Ai&, const fendrel::ClickEvent&, fendrel::Window& w, Cx& icx) {
                                   copy_text(shown_error, fendrel::SharedString::from_static("Error copied"), w,
                                             icx.app());
                                 })));
  }
  if (look.dismiss_shown) {
    actions = auto(std::move(actions))
                  .child(composer::square(composer::named("ai-error-dismiss"), "Dismiss", Symbol::Close, "Dismiss", 28)
                             .on_click(cx.template listener<fendrel::ClickEvent>(
                                 [](Ai& ai, const fendrel::ClickEvent&, fendrel::Window&, Cx& icx) {
                                   // Repeats the condition behind dismiss_shown, in case the
                                   // thread became unconfirmed after the button was drawn.
                                   if (ai.selected < ai.threads.size() && !ai.threads[ai.selected].unconfirmed)
                                     ai.dismiss_error(icx);
                                 })));
  }
  card = auto(std::move(card)).child(std::move(actions));
  return fendrel::into_any_element(fendrel::Stateful<fendrel::Div>(composer::region(std::move(card), "ai-error-card").id("ai-error-card")));
}

namespace composer {

// The one place that says when a menu entry may run; the rows use it for greying and
// composer_action for refusing. It reads nothing but the snapshot, so it can be called with any
// state.
bool entry_enabled(const MenuState& s, MenuEntry entry) {
  switch (entry) {
    case MenuEntry::Files:
    case MenuEntry::Folder:
    case MenuEntry::Mention:
      return !s.preparing;
    case MenuEntry::Stash:
      // A draft that is an edit of a queued message can't be stashed, nor can one whose
      // attachments are still being staged.
      return s.draft && !s.queue_edit && !s.staging;
    case MenuEntry::StashOpen:
      return s.stashed > 0;
    case MenuEntry::Steer:
      // All four must hold: a busy, steerable thread with a draft is still refused while one
      // attachment is staging.
      return s.busy && s.draft && s.steerable && !s.staging;
    case MenuEntry::Stop:
      return s.busy && !s.stopping;
  }
  // Reached only by a value outside the named entries, as every case above returns.
  return false;
}

// Reduces the thread to plain flags, so that error_card_look depends on nothing else and can be
// called again cheaply at a click.
ErrorState error_state(const Thread& thread) {
  ErrorState state;
  state.error = thread.error.has_value();
  state.submission = thread.last_submission.has_value();
  state.unfinished = actions_unfinished(thread);
  // The order matters: unfinished being true is what makes the dereference of last_outcome valid.
  state.stopped = state.unfinished && *thread.last_outcome == protocol::TurnStatus::Interrupted;
  state.session = thread.session_id.has_value();
  state.busy = thread.busy;
  state.steering = thread.steering.has_value();
  state.unconfirmed = thread.unconfirmed;
  state.prompt_edit = thread.prompt_edit.has_value();
  return state;
}

// For an interrupted turn with a session and no error, the card is shown as stopped with Continue,
// Retry and Dismiss, and without Copy. Add an error text and it loses the stopped look and gains
// Copy. With an error but no submission, only Copy and Dismiss can remain.
ErrorCard error_card_look(const ErrorState& s) {
  ErrorCard card;
  card.shown = s.error || (s.submission && s.unfinished);
  card.stopped = !s.error && s.stopped;
  // This follows s.stopped and not card.stopped, which makes no visible difference: the card uses
  // the message only when there is no error, and then the two are equal.
  card.message = s.stopped ? "The response stopped before it finished." : "The last message didn't finish.";
  // Continuing needs the session the stopped turn ran in; Retry is offered without one.
  card.continue_shown = s.submission && s.stopped && s.session;
  card.retry_shown = s.submission && s.unfinished;
  card.copy_shown = s.error;
  card.dismiss_shown = !s.unconfirmed;
  // Kept apart from the shown flags so that Continue stays visible but greyed while something
  // blocks it, such as a running turn, a pending steer or a prompt being edited.
  card.resend_enabled = !s.busy && !s.steering && !s.unconfirmed && !s.prompt_edit && s.submission && s.unfinished;
  return card;
}

}  // namespace composer

}  // namespace desktop::ai
