// The queue panel, the stash panel, the drag chip of a queued message and
// the retry button; and the looks they are drawn from.
#include "desktop/ai/queue/queue_view.h"

#include <algorithm>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "desktop/ai/ai.h"
#include "desktop/ai/composer/parts.h"
#include "desktop/palette/palette.h"
#include "fendrel/elements/div.h"
#include "fendrel/window/window.h"
#include "fendrel_component/button/button.h"
#include "tavrolith_ui/components/controls.h"
#include "tavrolith_ui/soft/soft.h"

namespace desktop::ai {

namespace queue {

namespace {

// Why the pause toggle, which has no tooltip of its own, does nothing now.
constexpr const char* k_while_editing = "Finish editing the queued message first";
constexpr const char* k_while_steering = "Waiting for the provider to confirm the steered message";
constexpr const char* k_while_unconfirmed = "Waiting for the engine to report this chat's session";
constexpr const char* k_while_history = "The earlier messages are still loading";

// Shown whether or not the button can act, since retry_look passes it in both cases. It warns that
// a retry resends the message but does not undo what the earlier attempt already did.
constexpr const char* k_retry_tooltip =
    "Retry last message. It is sent again with its original context and the model and settings chosen now; earlier "
    "actions may already have completed.";

// These two helpers pair the flag with its text. Only the pause toggle goes through them, because
// its tooltip changes meaning with its state; the other controls build a ControlLook with a fixed
// text.
ControlLook enabled_with(std::string tooltip) { return ControlLook{true, std::move(tooltip)}; }
ControlLook refused(std::string reason) { return ControlLook{false, std::move(reason)}; }

// Tells a chat whose messages have not arrived from one that has none. With no messages held, a
// history_start of 40 means earlier ones exist and are missing, while a history_start of 0 means
// the chat is simply empty.
bool history_missing(const Thread& thread) { return thread.messages->empty() && thread.history_start > 0; }

}  // namespace

// The checks run in order and the first that applies gives the reason, so a thread that is both
// steering and editing a queued message reports the steering. Callers test the result for
// emptiness, so a new check must return a non-empty text or it will read as permission.
std::string steer_refusal(const Thread& thread) {
  if (!thread.busy)
    return "Only a running turn can be steered";
  if (thread.stopping)
    return "The turn is stopping";
  if (!thread.session_id)
    return "The agent has not started its session yet";
  if (thread.steering)
    return k_while_steering;
  if (!thread.pending.empty())
    return "Answer the agent's request first";
  if (thread.queue_edit)
    return k_while_editing;
  return {};
}

// Computed from the thread alone, so the toggle's click handler can call it again and apply the
// same rule that the drawing used. The caption and label follow queue_paused even while the toggle
// is refused.
QueueHeaderLook queue_header_look(const Thread& thread) {
  QueueHeaderLook look;
  look.caption = fmt::format("{} queued{}", thread.queue.size(), thread.queue_paused ? " · paused" : " · after this turn");
  look.toggle_label = thread.queue_paused ? "Resume queue" : "Pause queue";
  // The first matching reason is the one shown. Editing is tested before steering here, the
  // reverse of steer_refusal, so a thread in both states names the edit in this tooltip.
  if (thread.queue_edit)
    look.toggle = refused(k_while_editing);
  else if (thread.unconfirmed)
    look.toggle = refused(k_while_unconfirmed);
  else if (history_missing(thread))
    look.toggle = refused(k_while_history);
  else if (thread.steering)
    look.toggle = refused(k_while_steering);
  else
    look.toggle = enabled_with(thread.queue_paused ? "Send the queued messages as turns end"
                                                   : "Keep the queued messages until you resume");
  return look;
}

// What holds for the whole thread is worked out once before the loop. Inside it, rows differ by
// their position, which matters for moving up, and by whether the message is the one being
// steered.
std::vector<RowLook> queue_row_looks(const Thread& thread) {
  // Each row control keeps its own tooltip whether or not it can act now.
  std::vector<RowLook> rows;
  rows.reserve(thread.queue.size());
  // Only the emptiness of the refusal is used. The reason itself is dropped, and the Steer button
  // keeps its fixed tooltip.
  const bool steerable = steer_refusal(thread).empty();
  // An open edit or an unconfirmed steer freezes the order of the queue as well as editing and
  // sending from it. Removal follows a looser rule below.
  const bool held = thread.queue_edit || thread.steering;
  for (std::size_t i = 0; i < thread.queue.size(); ++i) {
    const QueuedMessage& message = thread.queue[i];
    // Steering is used both as a flag and as the id of the steered message, so a row matches by id
    // and not by its place in the queue.
    const bool this_steered = thread.steering == message.id;
    RowLook row;
    row.id = message.id;
    row.label = message.draft.label();
    const std::string settings = message.draft.settings_label(thread.provider);
    row.detail = this_steered ? "Waiting for provider confirmation" : settings;
    row.draggable = !held;
    // The first row has nothing before it to swap with. In a queue of three that is not held, rows
    // 1 and 2 can move up and row 0 cannot.
    row.up = ControlLook{!held && i > 0, "Move earlier"};
    // The settings serve as this tooltip too, so they stay readable on the steered row, whose
    // detail line is taken by the confirmation text. Editing also waits until staging is back to
    // zero.
    row.edit = ControlLook{!held && thread.staging == 0, settings};
    row.steer_shown = thread.busy;
    row.steer = ControlLook{steerable, "Send into the running turn using its current settings"};
    row.send_now =
        ControlLook{!held, thread.busy ? "Stop this turn and send this message next" : "Send this message now"};
    // A steer in flight blocks removal of its own message only. While message 7 is being steered,
    // message 8 can still be removed, although it cannot be moved, edited or sent; an open edit
    // blocks removal for all rows.
    row.remove = ControlLook{!thread.queue_edit && !this_steered, "Remove queued message"};
    rows.push_back(std::move(row));
  }
  return rows;
}

// The key's text comes from the palette's hint for "secondary-s", so the caption does not spell
// out a key of its own.
std::string stash_caption(std::size_t count) {
  return fmt::format("{} stashed · {} sets a draft aside", count, palette::key_hint("secondary-s"));
}

// Depends on the thread and not on the stashed entry, so one look serves all the rows. A running
// turn or a pending steer does not prevent restoring; an open queue edit or a non-zero staging
// count does.
ControlLook restore_look(const Thread& thread) {
  return ControlLook{!thread.queue_edit && thread.staging == 0, "Add to the draft"};
}

// Needs both something to send again and a last turn that was interrupted or failed. A turn with
// another outcome offers no retry, even though its submission is still held.
bool retry_shown(const Thread& thread) {
  return thread.last_submission && (thread.last_outcome == engine::protocol::TurnStatus::Interrupted ||
                                    thread.last_outcome == engine::protocol::TurnStatus::Failed);
}

// Includes retry_shown, so the button cannot be enabled in a state where it should not appear. The
// further conditions keep it visible but disabled, for example while a failed turn's message is
// being edited.
ControlLook retry_look(const Thread& thread) {
  const bool enabled =
      !thread.busy && !thread.steering && !thread.unconfirmed && !thread.prompt_edit && retry_shown(thread);
  return ControlLook{enabled, k_retry_tooltip};
}

std::string continue_label(std::size_t checked) {
  return checked == 1 ? std::string("Continue 1 chat") : fmt::format("Continue {} chats", checked);
}

}  // namespace queue

namespace {

using fendrel_component::button::Button;
using tavrolith_ui::components::Symbol;
using tavrolith_ui::theme::Palette;

// The framed column both panels sit in: the composer's card, which may
// shrink in the panel's column.
fendrel::Div queue_frame(const Palette& palette) {
  fendrel::Div frame = composer::card(palette, 4);
  frame.style().flex_shrink = 1.0f;
  return frame;
}

// With the two children that both panels add, the free space falls between them: the caption sits
// at the left edge and the button at the right.
fendrel::Div queue_header_row() {
  fendrel::Div header = composer::flex(fendrel::FlexDirection::Row, 8);
  header.style().justify_content = fendrel::AlignContent::SpaceBetween;
  return header;
}

// A labelled row button: 24 high, 11 px text.
Button queue_text_button(fendrel::ElementId id, const char* label, const queue::ControlLook& look) {
  Button button = Button(std::move(id)).ghost().label(label).disabled(!look.enabled);
  // A look without a tooltip leaves the button with none, rather than with an empty one. The
  // auto(std::move(...)) form makes a temporary for the builder call, and the assignment puts the
  // result back into the same variable.
  if (!look.tooltip.empty())
    button = auto(std::move(button)).tooltip(fendrel::SharedString(look.tooltip));
  fendrel::StyleRefinement text;
  text.text.font_size = fendrel::AbsoluteLength(fendrel::px(11));
  button = auto(std::move(button)).content_style(std::move(text));
  fendrel::StyleRefinement& s = button.style();
  s.size.height = fendrel::Length(fendrel::px(24));
  s.padding.left = s.padding.right = fendrel::DefiniteLength(fendrel::px(8));
  // The button keeps its full width in a narrow panel; the text column beside it is the part that
  // gives way.
  s.flex_shrink = 0.0f;
  return button;
}

// An icon row button: 24 square, a 12 px icon, named for assistive
// technology by `name`.
Button queue_icon_button(fendrel::ElementId id, Symbol symbol, const char* name, const queue::ControlLook& look) {
  Button button = tavrolith_ui::components::icon_button(std::move(id), fendrel::SharedString(name), symbol)
                      .icon_size(fendrel_component::styled::ComponentSize::custom(fendrel::px(12)))
                      .disabled(!look.enabled)
                      .tooltip(fendrel::SharedString(look.tooltip));
  fendrel::StyleRefinement& s = button.style();
  s.size = fendrel::SizeRefinement<fendrel::Length>{fendrel::Length(fendrel::px(24)), fendrel::Length(fendrel::px(24))};
  s.flex_shrink = 0.0f;
  return button;
}

// Falls back to a fixed theme when the app has no Palette global, so the panels and the drag chip
// can still be drawn. The palette is returned by value, and callers work on their own copy for the
// length of a draw.
Palette queue_palette(const fendrel::App& app) {
  return app.has_global<Palette>() ? app.global<Palette>()
                                   : Palette::for_theme(tavrolith_ui::theme::ThemeChoice::Tavrolith, false);
}

// The list area of both panels: a soft scroller at most 104 high.
tavrolith_ui::soft::Soft<fendrel::Stateful<fendrel::Div>> queue_list(const char* id,
                                                                     std::vector<fendrel::AnyElement> rows,
                                                                     const Palette& palette) {
  fendrel::Stateful<fendrel::Div> list = fendrel::div().id(id);
  fendrel::StyleRefinement& s = list.style();
  s.display = fendrel::Display::Flex;
  s.flex_direction = fendrel::FlexDirection::Column;
  s.gap = fendrel::SizeRefinement<fendrel::DefiniteLength>{fendrel::DefiniteLength(fendrel::px(4)),
                                                           fendrel::DefiniteLength(fendrel::px(4))};
  // This is a maximum, so a short queue takes only the height of its rows. Anything taller scrolls
  // inside the list.
  s.max_size.height = fendrel::Length(fendrel::px(104));
  s.overflow.y = fendrel::Overflow::Scroll;
  // The rows were passed by value and are moved out one by one, which leaves the vector holding
  // emptied elements that are not used again.
  for (fendrel::AnyElement& row : rows)
    list.push_child(std::move(row));
  // The radius of 6 matches the corners of the rows in queue_row_box; change the two together. The
  // colour passed is the palette's card colour.
  return tavrolith_ui::soft::soft_scroll(std::move(list), palette.card).top_radius(6).bottom_radius(6);
}

fendrel::Div queue_row_box(const Palette& palette) {
  fendrel::Div row = composer::flex(fendrel::FlexDirection::Row, 4);
  fendrel::StyleRefinement& s = row.style();
  s.padding = fendrel::EdgesRefinement<fendrel::DefiniteLength>::all(fendrel::DefiniteLength(fendrel::px(4)));
  s.corner_radii = fendrel::CornersRefinement<fendrel::AbsoluteLength>::all(fendrel::AbsoluteLength(fendrel::px(6)));
  s.background = fendrel::Fill(palette.hover);
  // Rows must not shrink. In a column with a limited height they would otherwise be squeezed to
  // fit instead of overflowing, and the list would have nothing to scroll.
  s.flex_shrink = 0.0f;
  return row;
}

fendrel::Div queue_text_column(std::string first, std::string second, const Palette& palette) {
  fendrel::Div column = composer::flex(fendrel::FlexDirection::Column, 0);
  // Grow 1, shrink 1 and a basis of 0 give this column whatever width the buttons leave, however
  // long its text is. With 300 px inside the row and 180 px taken by buttons and gaps, it gets 120
  // px.
  column.style().flex_grow = 1.0f;
  column.style().flex_shrink = 1.0f;
  column.style().flex_basis = fendrel::Length(fendrel::px(0));
  column = auto(std::move(column)).child(composer::line(std::move(first), 12, palette.text));
  // An empty second text adds no line at all, which is how stashed rows come to be a single line
  // high.
  if (!second.empty())
    column = auto(std::move(column)).child(composer::line(std::move(second), 10, palette.muted));
  return column;
}

// The name tells the controls of one row apart and the number tells the rows apart. Queue rows
// pass the message id, so an element's identity follows its message through a reorder; stash rows
// pass their position.
fendrel::ElementId queue_id(const char* name, std::uint64_t number) {
  return fendrel::ElementId::named_integer(fendrel::SharedString::from_static(name), number);
}

}  // namespace

// The chip is an entity of its own, built when a drag starts, so it looks up the palette itself
// instead of receiving the panel's. Its label was copied from the row at that time.
fendrel::Div queue::QueueDrag::render(fendrel::Window&, fendrel::Context<QueueDrag>& cx) {
  const Palette palette = queue_palette(cx.app());
  fendrel::Div chip = fendrel::div();
  fendrel::StyleRefinement& s = chip.style();
  s.max_size.width = fendrel::Length(fendrel::px(320));
  s.padding.top = s.padding.bottom = fendrel::DefiniteLength(fendrel::px(4));
  s.padding.left = s.padding.right = fendrel::DefiniteLength(fendrel::px(8));
  s.corner_radii = fendrel::CornersRefinement<fendrel::AbsoluteLength>::all(fendrel::AbsoluteLength(fendrel::px(6)));
  s.border_widths = fendrel::EdgesRefinement<fendrel::AbsoluteLength>::all(fendrel::AbsoluteLength(fendrel::px(1)));
  s.border_color = palette.border;
  s.background = fendrel::Fill(palette.card);
  return std::move(chip).child(composer::line(std::string(label.view()), 12, palette.text));
}

// Draws from the looks and attaches the handlers. A handler runs later than the draw, when the
// selection or the queue may have changed, so it looks the thread up again through ai.selected and
// refers to its message by id, never by the row's index.
std::optional<fendrel::AnyElement> Ai::queue_panel(fendrel::Window&, Cx& cx) {
  // The bounds test must come first, as the second operand indexes threads with selected.
  if (selected >= threads.size() || threads[selected].queue.empty())
    return std::nullopt;
  const Thread& thread = threads[selected];
  const Palette palette = queue_palette(cx.app());
  const queue::QueueHeaderLook header = queue::queue_header_look(thread);

  Button toggle = queue_text_button(fendrel::ElementId(fendrel::SharedString::from_static("ai-queue-toggle")),
                                    header.toggle_label.c_str(), header.toggle)
                      .on_click(cx.template listener<fendrel::ClickEvent>(
                          [](Ai& ai, const fendrel::ClickEvent&, fendrel::Window& window, Cx& icx) {
                            // The look is worked out afresh at the click, so a toggle drawn as
                            // enabled does nothing if an edit or a steer has begun since.
                            if (ai.selected >= ai.threads.size() || !queue::queue_header_look(ai.threads[ai.selected]).toggle.enabled)
                              return;
                            // The flag is flipped before draining and saving, so that both act on
                            // the new value: resuming lets drain_queue see a queue that is no
                            // longer paused, and the saved state agrees with what is drawn next.
                            ai.threads[ai.selected].queue_paused = !ai.threads[ai.selected].queue_paused;
                            ai.drain_queue(ai.selected, window, icx);
                            ai.save_now(icx);
                            icx.notify();
                          }));
  fendrel::Div top = queue_header_row()
                         .child(composer::line(header.caption, 11, palette.muted))
                         .child(std::move(toggle));

  // Copied here to travel in the drag payload beside the message id, so that a drop carries the
  // thread its message came from.
  const std::uint64_t thread_id = thread.id;
  std::vector<fendrel::AnyElement> rows;
  // The vector is a temporary that lives until the loop ends. References to a look are therefore
  // good within the loop but not in the handlers, which capture the id by value.
  for (const queue::RowLook& look : queue::queue_row_looks(thread)) {
    const std::uint64_t id = look.id;
    fendrel::Div row = queue_row_box(palette);
    row.style().text.color = palette.text;
    row = auto(std::move(row)).child(queue_text_column(look.label, look.detail, palette));

    Button up = queue_icon_button(queue_id("ai-queue-up", id), Symbol::ArrowUp, "Move queued message earlier", look.up)
                    .on_click(cx.template listener<fendrel::ClickEvent>(
                        [id](Ai& ai, const fendrel::ClickEvent&, fendrel::Window&, Cx& icx) {
                          if (ai.selected >= ai.threads.size())
                            return;
                          Thread& current = ai.threads[ai.selected];
                          // Repeats the condition behind the drawn state of this button, because
                          // the state may have changed since the draw.
                          if (current.queue_edit || current.steering)
                            return;
                          // Finds the message's present place and swaps it with its predecessor.
                          // Pressing this on 8 in the queue 5, 8, 9 gives 8, 5, 9; pressing it on
                          // 5, or on a message that has already left the queue, changes nothing.
                          auto at = queue::find_queued(current.queue, id);
                          if (at != current.queue.end() && at != current.queue.begin())
                            std::iter_swap(at, at - 1);
                          icx.notify();
                        }));
    Button edit = queue_text_button(queue_id("ai-queue-edit", id), "Edit", look.edit)
                      .on_click(cx.template listener<fendrel::ClickEvent>(
                          [id](Ai& ai, const fendrel::ClickEvent&, fendrel::Window& window, Cx& icx) {
                            ai.edit_queued(id, window, icx);
                          }));
    row = auto(std::move(row)).child(std::move(up)).child(std::move(edit));
    if (look.steer_shown) {
      Button steer = queue_text_button(queue_id("ai-queue-steer", id), "Steer", look.steer)
                         .on_click(cx.template listener<fendrel::ClickEvent>(
                             [id](Ai& ai, const fendrel::ClickEvent&, fendrel::Window&, Cx& icx) {
                               ai.steer_queued(id, icx);
                             }));
      row = auto(std::move(row)).child(std::move(steer));
    }
    Button send_now = queue_text_button(queue_id("ai-queue-send", id), "Send now", look.send_now)
                          .on_click(cx.template listener<fendrel::ClickEvent>(
                              [id](Ai& ai, const fendrel::ClickEvent&, fendrel::Window& window, Cx& icx) {
                                ai.send_queued_now(id, window, icx);
                              }));
    Button remove = queue_icon_button(queue_id("ai-queue-remove", id), Symbol::Close, "Remove queued message",
                                      look.remove)
                        .on_click(cx.template listener<fendrel::ClickEvent>(
                            [id](Ai& ai, const fendrel::ClickEvent&, fendrel::Window&, Cx& icx) {
                              if (ai.selected >= ai.threads.size())
                                return;
                              Thread& current = ai.threads[ai.selected];
                              // The same rule as the look of this button: nothing is removed
                              // during an edit, and the message being steered stays until the
                              // steer is settled.
                              if (current.queue_edit || current.steering == id)
                                return;
                              current.dequeue(id);
                              icx.notify();
                            }));
    row = auto(std::move(row)).child(std::move(send_now)).child(std::move(remove));

    // The label covers the message text alone, without the detail line. The author id is built
    // from the message id, so message 7 gives "ai-queue-row7" wherever it stands in the queue.
    fendrel::AriaProperties aria;
    aria.author_id = fendrel::SharedString(fmt::format("ai-queue-row{}", id));
    aria.label = fendrel::SharedString(look.label);
    // Each row is a drop target, even one that cannot itself be dragged now. The drop handler
    // holds the panel weakly, so a row does not keep the panel alive, and a drop after the panel
    // has gone does nothing.
    row = auto(std::move(row))
              .role(fendrel::A11yRole::ListItem)
              .aria(std::move(aria))
              .drag_over<queue::QueueDrag>(
                  [highlight = palette.active](fendrel::StyleBuilder&& s, const queue::QueueDrag&, fendrel::Window&,
                                               fendrel::App&) { return std::move(s).background(fendrel::Fill(highlight)); })
              .on_drop<queue::QueueDrag>(
                  [weak = cx.weak_entity(), id](const queue::QueueDrag& drag, fendrel::Window&, fendrel::App& app) {
                    if (std::optional<fendrel::Entity<Ai>> panel = weak.upgrade())
                      panel->update(app, [&](Ai& ai, Cx& icx) { ai.move_queued(drag, id, icx); });
                  });
    // A held queue gets no drag source, so no new drag can start from it.
    if (look.draggable)
      row = auto(std::move(row))
                .on_drag(queue::QueueDrag{fendrel::SharedString(look.label), thread_id, id},
                         [](const queue::QueueDrag& drag, fendrel::Point<fendrel::Pixels>, fendrel::Window&,
                            fendrel::App& app) {
                           // The payload is copied into a new entity, whose render method draws
                           // the chip that follows the pointer.
                           return fendrel::AnyView(app.new_entity<queue::QueueDrag>(
                               [&](fendrel::Context<queue::QueueDrag>&) { return queue::QueueDrag(drag); }));
                         });
    // Giving the row its id turns the Div into a Stateful<Div>, a different type, so this has to
    // come after the steps that assign back to row.
    fendrel::Stateful<fendrel::Div> keyed = std::move(row).id(queue_id("ai-queue-row", id));
    rows.push_back(fendrel::into_any_element(std::move(keyed)));
  }

  fendrel::Div panel = queue_frame(palette).child(std::move(top)).child(
      queue_list("ai-queue-list", std::move(rows), palette));
  return fendrel::into_any_element(std::move(panel).id("ai-queue-panel"));
}

std::optional<fendrel::AnyElement> Ai::stash_panel(fendrel::Window&, Cx& cx) {
  // A selected thread is required as well as an open, non-empty stash, because the Restore buttons
  // take their state from that thread.
  if (!stash_open || stash.empty() || selected >= threads.size())
    return std::nullopt;
  const Palette palette = queue_palette(cx.app());
  const queue::ControlLook restore = queue::restore_look(threads[selected]);

  // Closing hides the panel and leaves the stashed drafts as they are. No state of the thread
  // disables this button.
  Button close = queue_icon_button(fendrel::ElementId(fendrel::SharedString::from_static("ai-stash-close")),
                                   Symbol::Close, "Close stashed prompts", queue::ControlLook{true, "Close (Esc)"})
                     .on_click(cx.template listener<fendrel::ClickEvent>(
                         [](Ai& ai, const fendrel::ClickEvent&, fendrel::Window&, Cx& icx) {
                           ai.stash_open = false;
                           icx.notify();
                         }));
  fendrel::Div top =
      queue_header_row().child(composer::line(queue::stash_caption(stash.size()), 11, palette.muted)).child(std::move(close));

  std::vector<fendrel::AnyElement> rows;
  // A stashed entry is known here by its position, which the handlers capture. Deleting entry 0 of
  // three makes the former entry 1 the new entry 0, so a change to the stash has to be followed by
  // a redraw that builds the handlers anew.
  for (std::size_t i = 0; i < stash.size(); ++i) {
    fendrel::Div row = queue_row_box(palette);
    row = auto(std::move(row)).child(queue_text_column(stash[i].label(), {}, palette));
    Button put_back = queue_text_button(queue_id("ai-stash-restore", i), "Restore", restore)
                          .on_click(cx.template listener<fendrel::ClickEvent>(
                              [i](Ai& ai, const fendrel::ClickEvent&, fendrel::Window& window, Cx& icx) {
                                ai.restore_stashed(i, window, icx);
                              }));
    Button remove = queue_icon_button(queue_id("ai-stash-remove", i), Symbol::Close, "Delete stashed prompt",
                                      queue::ControlLook{true, "Delete stashed prompt"})
                        .on_click(cx.template listener<fendrel::ClickEvent>(
                            [i](Ai& ai, const fendrel::ClickEvent&, fendrel::Window&, Cx& icx) {
                              ai.delete_stashed(i, icx);
                            }));
    rows.push_back(fendrel::into_any_element(auto(std::move(row)).child(std::move(put_back)).child(std::move(remove))));
  }
  fendrel::Div panel = queue_frame(palette).child(std::move(top)).child(
      queue_list("ai-stash-list", std::move(rows), palette));
  return fendrel::into_any_element(std::move(panel).id("ai-stash-panel"));
}

// A position past the end erases nothing, but the save and the redraw still take place.
void Ai::delete_stashed(std::size_t position, Cx& cx) {
  if (position < stash.size())
    stash.erase(stash.begin() + static_cast<std::ptrdiff_t>(position));
  // Without this the flag would stay set while an empty stash draws nothing, and the panel would
  // reappear by itself as soon as another draft was stashed.
  if (stash.empty())
    stash_open = false;
  // Comes after both changes, so the save sees the shortened stash and the final state of the
  // flag.
  save_now(cx);
  cx.notify();
}

// Returns an element in every case, unlike the two panels. Whether to show it is a separate
// question that retry_shown answers; with no thread selected the button is disabled and its
// tooltip text is empty.
fendrel::AnyElement Ai::retry_button(fendrel::Window&, Cx& cx) {
  const queue::ControlLook look =
      selected < threads.size() ? queue::retry_look(threads[selected]) : queue::ControlLook{false, {}};
  Button button = tavrolith_ui::components::icon_button("ai-retry", "Retry last message", Symbol::RefreshCw)
                      .disabled(!look.enabled)
                      .tooltip(fendrel::SharedString(look.tooltip))
                      .on_click(cx.template listener<fendrel::ClickEvent>(
                          [](Ai& ai, const fendrel::ClickEvent&, fendrel::Window& window, Cx& icx) {
                            ai.retry(window, icx);
                          }));
  button.style().size =
      fendrel::SizeRefinement<fendrel::Length>{fendrel::Length(fendrel::px(28)), fendrel::Length(fendrel::px(28))};
  return fendrel::into_any_element(std::move(button));
}

}  // namespace desktop::ai
