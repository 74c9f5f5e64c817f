// The composer at the bottom of the thread area: the agent's open requests,
// the error card, the details panel, the chips row, the composer box with
// its editing banner, input and buttons, and the workspace footer's row.
#include <algorithm>
#include <memory>
#include <string>

#include "desktop/ai/ai.h"
#include "desktop/ai/composer/composer.h"
#include "desktop/ai/composer/parts.h"
#include "fendrel/text_system/window_text_system.h"
#include "fendrel/window/window.h"
#include "fendrel_base/input/base/rope.h"
#include "fendrel_component/input/textarea.h"
#include "fendrel_component/styled/theme_styled.h"
#include "fendrel_component/theme/theme.h"
#include "tavrolith_ui/soft/soft.h"

namespace desktop::ai {

namespace {

namespace protocol = engine::protocol;
using fendrel_component::button::Button;
using tavrolith_ui::components::Symbol;

// An empty text counts as blank too.
bool view_blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; });
}

// Hidden inputs do not count, so a thread whose pending inputs are all hidden shows no request
// area and reserves no height for one.
bool view_open_request(const Thread& thread) {
  return std::any_of(thread.pending.begin(), thread.pending.end(),
                     [](const requests::PendingInput& input) { return !input.hidden; });
}

// Besides an explicit error, a turn that ended in any state but Completed shows the card, provided
// that the last submission is still known.
bool view_error_shown(const Thread& thread) {
  return thread.error || (thread.last_submission && thread.last_outcome &&
                          *thread.last_outcome != protocol::TurnStatus::Completed);
}

// The filled 10 px square with 2 px corners of the stop button.
fendrel::Div view_stop_square(fendrel::Hsla color) {
  fendrel::Div mark = fendrel::div();
  fendrel::StyleRefinement& s = mark.style();
  s.size = fendrel::SizeRefinement<fendrel::Length>{fendrel::Length(fendrel::px(10)), fendrel::Length(fendrel::px(10))};
  s.corner_radii = fendrel::CornersRefinement<fendrel::AbsoluteLength>::all(fendrel::AbsoluteLength(fendrel::px(2)));
  s.background = fendrel::Fill(color);
  return mark;
}

}  // namespace

// Gathers what composer::send_button needs from the selected thread. Drawing and clicking both go
// through here, so look and action follow the same rules. Without a valid selection the default
// state is returned.
composer::SendState Ai::send_state(const fendrel::App& app) const {
  composer::SendState state;
  if (selected >= threads.size())
    return state;
  const Thread& thread = threads[selected];
  state.queue_edit = thread.queue_edit.has_value();
  state.prompt_edit = thread.prompt_edit.has_value();
  state.busy = thread.busy;
  state.stopping = thread.stopping;
  // Attachments or a chosen action make a draft even when the text is blank. The text is read out
  // in full here, whatever its length.
  state.draft = !view_blank(thread.composer.read(app).text().to_string()) || !thread.attachments.empty() ||
                thread.action.has_value();
  state.queued = !thread.queue.empty();
  state.staging = thread.staging > 0;
  state.unconfirmed = thread.unconfirmed;
  // No message is loaded although the history starts past zero, so earlier messages exist that are
  // not here yet; send_button then refuses to send.
  state.history_missing = thread.messages->empty() && thread.history_start > 0;
  state.preparing = thread.creating_worktree;
  return state;
}

// Click handler of both forms of the button, the arrow and the stop square. What it does depends
// on the thread and not on the form that was clicked.
void Ai::press_send(fendrel::Window& window, Cx& cx) {
  // The button was drawn from the state of its frame; it acts on the state
  // now, so that a disabled look never lets a click through.
  const composer::SendButton button = composer::send_button(send_state(cx.app()));
  if (!button.enabled)
    return;
  switch (button.action) {
    case composer::SendAction::SaveQueued:
      // true keeps the edited text; the banner's Cancel button calls the same method with false.
      finish_queue_edit(true, window, cx);
      return;
    case composer::SendAction::Stop:
      stop(cx);
      return;
    case composer::SendAction::Send:
      send(window, cx);
      return;
  }
}

// Tells whether the details panel has anything to show. composer() uses the answer twice, to
// reserve height and to add the panel, so both must come from the same conditions as the panel's
// content. An open but empty stash does not count.
bool Ai::details_shown(const fendrel::App& app) const {
  if (selected >= threads.size())
    return false;
  const Thread& thread = threads[selected];
  return slash_query(app).has_value() || !thread.tasks.empty() || !thread.queue.empty() ||
         (stash_open && !stash.empty()) || previewed_attachment.has_value() || mentions.open();
}

// Builds the whole composer for one frame. Measuring comes first: the row count and the choice
// between compact and expanded are settled before any part is built, as the parts take their sizes
// from them. The parts are then pushed from top to bottom, and that order is the order on screen.
// Besides building, it stores composer_rows and compact in the thread for the next frame.
fendrel::AnyElement Ai::composer(fendrel::Window& window, Cx& cx) {
  const tavrolith_ui::theme::Palette palette = composer::palette_of(cx.app());
  fendrel::Div outer = composer::flex(fendrel::FlexDirection::Column, 0);
  outer.style().flex_shrink = 0.0f;
  outer.style().align_items = fendrel::AlignItems::Center;
  outer.style().padding = fendrel::EdgesRefinement<fendrel::DefiniteLength>{
      fendrel::DefiniteLength(fendrel::px(8)), fendrel::DefiniteLength(fendrel::px(24)),
      fendrel::DefiniteLength(fendrel::px(16)), fendrel::DefiniteLength(fendrel::px(24))};
  // Without a selected thread only the padded, empty container is drawn; everything below may
  // index `threads` freely.
  if (selected >= threads.size())
    return fendrel::into_any_element(std::move(outer));
  const fendrel::Size<fendrel::Pixels> viewport = window.viewport_size();
  const float window_width = viewport.width.value();
  const float window_height = viewport.height.value();

  // The draft as the input holds it (a shared tree, not a copy): a long
  // draft is never shaped, so only a short one is read out as text.
  const fendrel_base::input::Rope draft = threads[selected].composer.read(cx.app()).text();
  // An empty `text` can therefore mean a long draft as well as none; the length of `draft` has to
  // be asked to tell them apart.
  const std::string text = draft.len() > 512 ? std::string() : draft.to_string();
  const bool requests_open = view_open_request(threads[selected]);
  const bool error_shown = view_error_shown(threads[selected]);
  const bool details_open = details_shown(cx.app());
  bool chips = false;
  bool editing = false;
  {
    const Thread& thread = threads[selected];
    // Attachments still being staged count too, so the row is there before the first of them is
    // ready.
    chips = !thread.attachments.empty() || thread.action.has_value() || thread.staging > 0;
    editing = thread.queue_edit.has_value() || thread.prompt_edit.has_value();
  }

  // The input's height: the most lines that keep the whole composer inside
  // the window; the input is told only when the number changes.
  const composer::Heights heights = composer::heights(
      {window_height, worktree_prompt == threads[selected].id, error_shown, requests_open, details_open || chips, editing});
  // composer_rows remembers the number last given to the input. Without this comparison the input
  // would be updated and notified on every frame.
  if (heights.rows != threads[selected].composer_rows) {
    threads[selected].composer_rows = heights.rows;
    threads[selected].composer.update(cx.app(), [rows = heights.rows](Composer& input, fendrel::Context<Composer>& icx) {
      // The input grows with its text from one line up to `rows`, and scrolls beyond that.
      input.set_layout_mode(fendrel_base::input::AutoGrowLayout::make(1, rows));
      icx.notify();
    });
  }

  // Compact or expanded: only a short single-line draft is shaped.
  Thread& thread = threads[selected];
  // The details panel's width as it is drawn: none while it is hidden, and
  // narrower than chosen in a narrow window.
  const float limit = composer::text_limit(window_width, sidebar_visible ? sidebar_width : 0.0f,
                                           shown_details_width(window_width));
  // No value means "not measured" and leads to the expanded layout; zero is the true width of an
  // empty draft and allows the compact one.
  std::optional<float> width;
  // The length is tested on `draft`, because `text` is empty for a long draft and would pass
  // never_shaped.
  if (draft.len() <= 512 && !composer::never_shaped(text)) {
    width = 0.0f;
    if (!text.empty()) {
      fendrel::TextRun run;
      // The one run covers the whole text, and its length is in bytes, not characters.
      run.len = text.size();
      run.font.family = cx.app().has_global<fendrel_component::theme::Theme>()
                            ? fendrel_component::theme::Theme::global(cx.app()).font_family
                            : fendrel::SharedString::from_static(".SystemUIFont");
      run.font.weight = fendrel::FontWeight::normal();
      run.color = palette.text;
      // Shaped as one line without a wrap width, so the result is the full width the draft would
      // need. That is what compact() compares with `limit`.
      width = window.expect_text_system()
                  .shape_line(fendrel::SharedString(text), fendrel::px(14), std::span<const fendrel::TextRun>(&run, 1),
                              std::nullopt)
                  .width()
                  .value();
    }
  }
  // A thread whose messages are not loaded yet still counts as having some, so its box does not
  // start out expanded like that of a new thread.
  const bool has_messages = !thread.messages->empty() || thread.history_start > 0;
  // The previous frame's layout goes in and the new one is stored right after, which is what makes
  // the 32 px margin work. With a limit of 640 and a draft 620 wide, a compact box stays compact
  // and an expanded one stays expanded.
  const bool compact = composer::compact(has_messages, limit, width, !thread.compact, editing);
  thread.compact = compact;

  fendrel::Div shell = composer::flex(fendrel::FlexDirection::Column, 8);
  shell.style().size.width = fendrel::Length(fendrel::relative(1));
  // The same 760 px that text_limit caps the width at; the two must change together, or the
  // measured limit no longer fits the box.
  shell.style().max_size.width = fendrel::Length(fendrel::px(760));
  fendrel::Div stack = composer::flex(fendrel::FlexDirection::Column, 8);
  // In a window less than 140 px high `available` is negative, hence the floor at zero.
  stack.style().max_size.height = fendrel::Length(fendrel::px(std::max(heights.available, 0.0f)));

  // 1. The agent's open requests.
  if (requests_open) {
    const fendrel::SharedString mono = cx.app().has_global<fendrel_component::theme::Theme>()
                                           ? cx.app().global<fendrel_component::theme::Theme>().mono_font_family
                                           : fendrel::SharedString::from_static("DejaVu Sans Mono");
    // In a low window with a draft of more than three lines the requests get 80 instead of 150,
    // which leaves the draft more room.
    const bool low = window_height < 680.0f && draft.line_count() > 3;
    fendrel::Div requests_box = composer::flex(fendrel::FlexDirection::Column, 0);
    // The requests may shrink, down to nothing, while the composer box below has a shrink factor
    // of zero. When height runs short, the requests give way and the input stays whole.
    requests_box.style().flex_shrink = 1.0f;
    requests_box.style().min_size.height = fendrel::Length(fendrel::px(0));
    requests_box.push_child(pending_requests(thread, palette, mono, low ? 80.0f : 150.0f, cx));
    stack.push_child(fendrel::into_any_element(fendrel::Stateful<fendrel::Div>(std::move(requests_box).id("ai-pending-requests"))));
  }
  // 2. The error card.
  if (error_shown)
    if (std::optional<fendrel::AnyElement> card = error_card(window, cx))
      stack.push_child(std::move(*card));
  // 3. The details panel.
  if (details_open)
    stack.push_child(composer_details(window_height, window, cx));
  // 4. The chips row.
  if (chips)
    stack.push_child(chips_row(cx));

  // 5. The composer box.
  const Thread& current = threads[selected];
  fendrel::Div box = composer::flex(fendrel::FlexDirection::Column, 4);
  {
    fendrel::StyleRefinement& s = box.style();
    s.flex_shrink = 0.0f;
    s.padding = fendrel::EdgesRefinement<fendrel::DefiniteLength>::all(fendrel::DefiniteLength(fendrel::px(8)));
    s.corner_radii = fendrel::CornersRefinement<fendrel::AbsoluteLength>::all(fendrel::AbsoluteLength(fendrel::px(12)));
    s.border_widths = fendrel::EdgesRefinement<fendrel::AbsoluteLength>::all(fendrel::AbsoluteLength(fendrel::px(1)));
    s.border_color = palette.border;
    s.background = fendrel::Fill(palette.card);
    // At least 56 px, so that the box stays usable when the window leaves less than that, or even
    // a negative height.
    s.max_size.height = fendrel::Length(fendrel::px(std::max(heights.box, 56.0f)));
    s.text.color = palette.text;
  }
  if (editing) {
    // One of the two edits is active here, so false means a prompt edit. If both were set, the
    // queued message would take precedence, as it does in send_button.
    const bool queued = current.queue_edit.has_value();
    // A prompt edit whose action is already under way can no longer be cancelled, so the button is
    // disabled; a queue edit can be cancelled at any time.
    const bool waiting = current.prompt_action.has_value();
    Button cancel = Button(composer::named(queued ? "ai-queue-cancel" : "ai-edit-cancel"))
                        .ghost()
                        .label("Cancel edit")
                        .disabled(!queued && waiting)
                        .on_click(cx.template listener<fendrel::ClickEvent>(
                            [queued](Ai& ai, const fendrel::ClickEvent&, fendrel::Window& w, Cx& icx) {
                              // The click arrives after this frame, when the selection or the edit
                              // may have changed. The handler therefore looks up the thread again
                              // and acts only if the edit it was drawn for is still open.
                              if (ai.selected >= ai.threads.size())
                                return;
                              const Thread& t = ai.threads[ai.selected];
                              if (queued && t.queue_edit)
                                ai.finish_queue_edit(false, w, icx);
                              else if (!queued && t.prompt_edit && !t.prompt_action)
                                ai.cancel_prompt_edit(w, icx);
                            }));
    cancel.style().size.height = fendrel::Length(fendrel::px(24));
    fendrel::Div banner = composer::flex(fendrel::FlexDirection::Row, 8);
    banner.style().justify_content = fendrel::AlignContent::SpaceBetween;
    // auto(...) moves the element into a temporary first, so the chain works on that and its
    // result can be assigned back to the same variable. The same pattern is used for the other
    // containers below.
    banner = auto(std::move(banner))
                 .child(composer::line(queued ? "Editing queued message" : "Editing last message", 12, palette.muted))
                 .child(std::move(cancel));
    box.push_child(fendrel::into_any_element(std::move(banner)));
  }

  // The input area: a press anywhere on it focuses the input.
  fendrel::WeakEntity<Ai> weak = cx.weak_entity();
  fendrel_component::input::Textarea area =
      fendrel_component::input::Textarea(current.composer)
          .framed(false)
          .bordered(false)
          .aria_label(fendrel::SharedString::from_static("Message"))
          // One accessible id for the one input: its node keeps its object
          // when the box switches between its one-row and stacked layouts.
          .accessibility_id(fendrel::SharedString::from_static("ai-composer-input"))
          .token([](const fendrel_base::input::InlineTokenContext& context, fendrel::Window&, fendrel::App& app) {
            return attachments::mention_chip(context, app);
          })
          .on_paste(std::make_shared<const fendrel_component::input::PasteHook>(
              [weak](const fendrel::ClipboardItem& item, fendrel::Window& w, fendrel::App& app) {
                // The hook holds the panel weakly, so the input does not keep it alive. Once the
                // panel is gone, the hook reports the paste as not handled.
                const std::optional<fendrel::Entity<Ai>> panel = weak.upgrade();
                if (!panel)
                  return false;
                return panel->update(app, [&](Ai& ai, Cx& icx) { return ai.paste_context(item, w, icx); });
              }));
  fendrel::Div input = composer::flex(fendrel::FlexDirection::Column, 0);
  // Meant for the compact row: growing from a basis of zero, the input takes all the width that
  // the menu and the send button leave.
  input.style().flex_grow = 1.0f;
  input.style().flex_basis = fendrel::Length(fendrel::px(0));
  input.style().min_size.height = fendrel::Length(fendrel::px(0));
  input = auto(std::move(input))
              .on_mouse_down(fendrel::MouseButton::Left,
                             cx.template listener<fendrel::MouseDownEvent>(
                                 [](Ai& ai, const fendrel::MouseDownEvent&, fendrel::Window& w, Cx& icx) {
                                   ai.focus_thread(w, icx);
                                 }))
              .child(std::move(area));

  // The send button.
  const composer::SendButton look = composer::send_button(send_state(cx.app()));
  // The tooltip serves as the accessible label as well, so a screen reader hears "Queue message"
  // or "Send message" just as the pointer shows it.
  Button send_button = composer::square(composer::named(look.id), look.tooltip, look.symbol, look.tooltip, 32)
                           .disabled(!look.enabled)
                           .on_click(cx.template listener<fendrel::ClickEvent>(
                               [](Ai& ai, const fendrel::ClickEvent&, fendrel::Window& w, Cx& icx) { ai.press_send(w, icx); }));
  // The stop button draws its own square as a child instead of a symbol, so it is built anew. It
  // keeps the id and the size of 32 px, and it calls press_send too, which works out the action
  // afresh.
  if (look.square) {
    send_button = Button(composer::named(look.id))
                      .ghost()
                      .tooltip(fendrel::SharedString::from_static("Stop response"))
                      .accessibility_label(fendrel::SharedString::from_static("Stop response"))
                      .disabled(!look.enabled)
                      .child(view_stop_square(palette.text))
                      .on_click(cx.template listener<fendrel::ClickEvent>(
                          [](Ai& ai, const fendrel::ClickEvent&, fendrel::Window& w, Cx& icx) { ai.press_send(w, icx); }));
    send_button.style().size =
        fendrel::SizeRefinement<fendrel::Length>{fendrel::Length(fendrel::px(32)), fendrel::Length(fendrel::px(32))};
    send_button.style().flex_shrink = 0.0f;
  }
  // Built once, before the layouts part, and then moved into whichever of them is used.
  fendrel::AnyElement menu = context_menu(window_width, window_height, window, cx);
  if (compact) {
    fendrel::Div row = composer::flex(fendrel::FlexDirection::Row, 8);
    row = auto(std::move(row)).child(std::move(menu)).child(fendrel::Stateful<fendrel::Div>(std::move(input).id("ai-input"))).child(std::move(send_button));
    box.push_child(fendrel::into_any_element(fendrel::Stateful<fendrel::Div>(std::move(row).id("ai-composer-compact"))));
  } else {
    fendrel::Div column = composer::flex(fendrel::FlexDirection::Column, 6);
    // In a column the main axis is the height, so the values set for the row would give the input
    // a basis of zero height. Resetting them lets it take the height of its lines.
    input.style().flex_grow = 0.0f;
    input.style().flex_basis.reset();
    fendrel::Div buttons = composer::flex(fendrel::FlexDirection::Row, 8);
    buttons.style().justify_content = fendrel::AlignContent::SpaceBetween;
    buttons = auto(std::move(buttons)).child(std::move(menu)).child(std::move(send_button));
    column = auto(std::move(column)).child(fendrel::Stateful<fendrel::Div>(std::move(input).id("ai-input"))).child(std::move(buttons));
    box.push_child(fendrel::into_any_element(fendrel::Stateful<fendrel::Div>(std::move(column).id("ai-composer-expanded"))));
  }
  // Reached with the keys, the box shows a ring as every other stop does;
  // its blinking caret alone is dark half the time.
  if (window.focused() == current.composer.read(cx.app()).focus_handle().id() &&
      window.last_input_modality() == fendrel::InputModality::Keyboard) {
    box.style().position = fendrel::Position::Relative;
    box = fendrel_component::styled::focus_ring(std::move(box), window, palette.accent.with_alpha(0.5f));
  }
  // While files are dragged over the box its border takes the text colour. This style changes
  // nothing else, so the layout does not move during the drag.
  stack.push_child(fendrel::into_any_element(fendrel::Stateful<fendrel::Div>(composer::region(std::move(box), "ai-composer").id("ai-composer").drag_over<fendrel::ExternalPaths>(
      [highlight = palette.text](fendrel::StyleBuilder&& s, const fendrel::ExternalPaths&, fendrel::Window&,
                                   fendrel::App&) { return std::move(s).border_color(highlight); }))));
  // Only the stack is bound by the available height. The footer is added to the shell next to it,
  // so a full stack cannot squeeze the footer out.
  shell = auto(std::move(shell)).child(std::move(stack));
  // 6. The workspace footer.
  shell = auto(std::move(shell)).child(workspace_footer(window_width, window_height, window, cx));
  return fendrel::into_any_element(std::move(outer).child(fendrel::Stateful<fendrel::Div>(std::move(shell).id("ai-composer-shell"))));
}

}  // namespace desktop::ai
