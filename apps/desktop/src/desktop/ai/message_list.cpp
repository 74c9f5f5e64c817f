// The transcript of the current thread: its timeline brought in step every
// frame and a pending reveal carried out, then the loading skeleton, the
// empty state, or the virtual list of rows with its scrollbar, the outline,
// the quote offer, the earlier-messages bar and "Jump to latest"; the find
// bar under it while find is open.
#include <string>
#include <utility>

#include "desktop/ai/ai.h"
#include "desktop/ai/timeline/timeline.h"
#include "desktop/git/sidebar/kit.h"
#include "fendrel/elements/div.h"
#include "fendrel/elements/list.h"
#include "fendrel/window/window.h"
#include "fendrel_base/root/root.h"
#include "fendrel_base/scrollbar/scrollbar.h"
#include "fendrel_component/button/button.h"
#include "fendrel_component/styled/theme_styled.h"
#include "tavrolith_ui/components/controls.h"
#include "tavrolith_ui/soft/soft.h"

namespace desktop::ai {

namespace {

using tavrolith_ui::theme::Palette;
namespace kit = tavrolith_ui::components;

// A floating panel at the list's bottom or top centre.
fendrel::Div floating(bool top, const Palette& palette) {
  fendrel::Div holder = fendrel::div();
  fendrel::StyleRefinement& s = holder.style();
  s.position = fendrel::Position::Absolute;
  s.inset.left = fendrel::Length(fendrel::px(0));
  s.inset.right = fendrel::Length(fendrel::px(0));
  if (top)
    s.inset.top = fendrel::Length(fendrel::px(8));
  else
    s.inset.bottom = fendrel::Length(fendrel::px(12));
  s.display = fendrel::Display::Flex;
  s.justify_content = fendrel::AlignContent::Center;
  static_cast<void>(palette);
  return holder;
}

fendrel::Div panel_surface(const Palette& palette) {
  fendrel::Div surface = fendrel::div();
  fendrel::StyleRefinement& s = surface.style();
  s.background = fendrel::Fill(palette.raised);
  s.border_widths = fendrel::EdgesRefinement<fendrel::AbsoluteLength>::all(fendrel::px(1));
  s.border_color = palette.border;
  s.corner_radii = fendrel::CornersRefinement<fendrel::AbsoluteLength>::all(fendrel::px(10));
  s.padding = fendrel::EdgesRefinement<fendrel::DefiniteLength>::all(fendrel::DefiniteLength(fendrel::px(2)));
  return surface;
}

// Tab or Shift+Tab in the transcript, on the panel; what it leaves goes on
// to the window's own Tab order.
void transcript_tab_action(const fendrel::WeakEntity<Ai>& weak, bool forward, fendrel::Window& window,
                           fendrel::App& app) {
  bool moved = false;
  if (std::optional<fendrel::Entity<Ai>> panel = weak.upgrade())
    app.update_entity(*panel, [&](Ai& ai, Ai::Cx& cx) { moved = ai.transcript_tab(forward, window, cx); });
  if (!moved)
    app.set_propagate_event(true);
}

}  // namespace

fendrel::AnyElement Ai::message_list(fendrel::Window& window, Cx& cx) {
  const Palette palette = git::sidebar::palette_of(cx.app());
  fendrel::Div root = fendrel::div();
  {
    fendrel::StyleRefinement& s = root.style();
    s.display = fendrel::Display::Flex;
    s.flex_direction = fendrel::FlexDirection::Column;
    s.flex_grow = 1.0f;
    s.flex_shrink = 1.0f;
    s.flex_basis = fendrel::Length(fendrel::px(0));
    s.min_size.height = fendrel::Length(fendrel::px(0));
    s.position = fendrel::Position::Relative;
  }
  if (selected >= threads.size())
    return fendrel::into_any_element(std::move(root));
  Thread& current = threads[selected];
  // A no-op on equal records; otherwise only changed rows are re-measured.
  sync_timeline(current);
  reveal_pending(current, cx);
  std::optional<fendrel::AnyElement> bar;
  if (find.shown)
    bar = find_bar(cx);
  // The body, then the find bar under it while find is open.
  const auto finish = [&bar](fendrel::Div frame) {
    if (bar)
      frame = auto(std::move(frame)).child(std::move(*bar));
    return fendrel::into_any_element(std::move(frame));
  };

  if (current.messages->empty() && current.history_start > 0 && current.loading_history) {
    fendrel::Div skeleton = fendrel::div();
    fendrel::StyleRefinement& s = skeleton.style();
    s.display = fendrel::Display::Flex;
    s.flex_grow = 1.0f;
    s.flex_basis = fendrel::Length(fendrel::px(0));
    s.min_size.height = fendrel::Length(fendrel::px(0));
    s.justify_content = fendrel::AlignContent::Center;
    s.align_items = fendrel::AlignItems::Center;
    s.padding.left = s.padding.right = fendrel::DefiniteLength(fendrel::px(24));
    s.overflow.x = s.overflow.y = fendrel::Overflow::Hidden;
    fendrel::Div width = fendrel::div();
    width.style().flex_grow = 1.0f;
    width.style().min_size.width = fendrel::Length(fendrel::px(0));
    width.style().max_size.width = fendrel::Length(fendrel::px(760));
    return finish(std::move(root).child(
        std::move(skeleton).id("ai-thread-loading").child(std::move(width).child(thread_placeholder(palette)))));
  }
  // A running thread with nothing shown yet still has its status row to
  // show, so only an idle one counts as empty.
  if (current.history_start + current.messages->size() == 0 && !current.busy) {
    fendrel::Div empty = fendrel::div();
    fendrel::StyleRefinement& s = empty.style();
    s.display = fendrel::Display::Flex;
    s.flex_direction = fendrel::FlexDirection::Column;
    s.size.width = fendrel::Length(fendrel::relative(1));
    s.size.height = fendrel::Length(fendrel::relative(1));
    s.align_items = fendrel::AlignItems::Center;
    s.justify_content = fendrel::AlignContent::Center;
    s.padding.left = s.padding.right = fendrel::DefiniteLength(fendrel::px(24));
    s.gap = fendrel::SizeRefinement<fendrel::DefiniteLength>{fendrel::DefiniteLength(fendrel::px(10)),
                                                            fendrel::DefiniteLength(fendrel::px(10))};
    // The title typeface, as the other pages' headings.
    fendrel::Div heading = tavrolith_ui::soft::heading(fendrel::div(), 24, cx.app());
    heading.style().text.color = palette.text;
    fendrel::Div line = fendrel::div();
    line.style().text.color = palette.muted;
    line.style().text.text_align = fendrel::TextAlign::Center;
    return finish(
        std::move(root).child(std::move(empty)
                                  .id("ai-empty-state")
                                  .child(std::move(heading)
                                             .role(fendrel::A11yRole::Heading)
                                             .aria_label(fendrel::SharedString::from_static("AI chats"))
                                             .child("AI chats")
                                             .id("ai-empty-title"))
                                  .child(std::move(line)
                                             .role(fendrel::A11yRole::Label)
                                             .aria_label(fendrel::SharedString::from_static(
                                                 "Start a conversation about your project."))
                                             .child("Start a conversation about your project.")
                                             .id("ai-empty-text"))));
  }

  transcript_keys_arrived(current, window);
  const fendrel::ListState& state = current.timeline.list();
  const std::uint64_t thread_id = current.id;
  const fendrel::WeakEntity<Ai> weak = cx.weak_entity();
  fendrel::List rows =
      fendrel::list(state, [weak, thread_id](std::size_t ix, fendrel::Window& window, fendrel::App& app) {
        const std::optional<fendrel::Entity<Ai>> panel = weak.upgrade();
        if (!panel)
          return fendrel::into_any_element(fendrel::div());
        return panel->update(app, [&](Ai& ai, Cx& icx) {
          // Building one of the first rows reads the next older page,
          // until a read fails; the bar's click tries again.
          if (ix < 5) {
            const std::optional<std::size_t> index = ai.thread_index(thread_id);
            if (!index || !ai.threads[*index].history_error)
              if (std::optional<fendrel::Task<base::Result<void>>> reading = ai.read_history(thread_id, false, icx))
                reading->detach();
          }
          return ai.transcript_row(thread_id, ix, window, icx);
        });
      });
  rows.style().flex_grow = 1.0f;
  rows.style().flex_basis = fendrel::Length(fendrel::px(0));
  rows.style().min_size.height = fendrel::Length(fendrel::px(0));
  rows.style().size.width = fendrel::Length(fendrel::relative(1));
  rows.style().size.height = fendrel::Length(fendrel::relative(1));
  rows.style().padding.top = fendrel::DefiniteLength(fendrel::px(find.shown ? 64 : 24));

  fendrel::Div list = fendrel::div();
  {
    fendrel::StyleRefinement& s = list.style();
    s.display = fendrel::Display::Flex;
    s.flex_direction = fendrel::FlexDirection::Column;
    s.position = fendrel::Position::Relative;
    s.flex_grow = 1.0f;
    s.flex_shrink = 1.0f;
    s.flex_basis = fendrel::Length(fendrel::px(0));
    s.min_size.height = fendrel::Length(fendrel::px(0));
    s.margin.top = fendrel::Length(fendrel::px(8));
  }
  list = auto(std::move(list))
             .child(std::move(rows))
             .child(fendrel_base::scrollbar::Scrollbar(state).axis(fendrel_base::scrollbar::ScrollbarAxis::Vertical));
  if (std::optional<fendrel::AnyElement> prompts = outline(cx))
    list = auto(std::move(list)).child(std::move(*prompts));
  if (quote) {
    if (quote_selection_shown(window, cx.app())) {
      quote_selection_seen = true;
    } else if (quote_selection_seen) {
      quote.reset();
      quote_selection_seen = false;
    }
  }
  if (quote)
    list = auto(std::move(list)).child(quote_offer(cx));
  // The bar shows while the first row is the top row, however far into it
  // the list is scrolled.
  const bool at_top = state.scroll_position().item_ix == 0;
  if (current.history_start > 0 && at_top)
    if (std::optional<fendrel::AnyElement> earlier = earlier_messages(current, cx))
      list = auto(std::move(list))
             .child(floating(true, palette).child(panel_surface(palette).child(std::move(*earlier))));
  const bool scrolled_away = state.max_scroll_offset().value() > 0 && !state.is_following_end() &&
                             !state.is_scrolled_to_end().value_or(true);
  if (scrolled_away)
    list = auto(std::move(list)).child(floating(false, palette)
                                     .child(panel_surface(palette).child(
                                         fendrel_component::button::Button(fendrel::ElementId("ai-jump-latest"))
                                             .ghost()
                                             .icon(kit::icon(kit::Symbol::ArrowDown))
                                             .label("Jump to latest")
                                             .on_click(cx.listener<fendrel::ClickEvent>(
                                                 [](Ai& ai, const fendrel::ClickEvent&, fendrel::Window&, Cx& icx) {
                                                   ai.jump_to_latest(icx);
                                                 })))));
  // The keyboard in the conversation shows around its current message, or
  // around the whole list before one is chosen; a press there (to select
  // text) shows none.
  if (window.focused() == transcript_focus.id() && window.last_input_modality() == fendrel::InputModality::Keyboard &&
      !(transcript_current && transcript_current->first == current.id))
    list = fendrel_component::styled::focus_ring(std::move(list), window, palette.accent.with_alpha(0.5f));
  root = auto(std::move(root)).child(
      std::move(list)
          .id("ai-message-list")
          .role(fendrel::A11yRole::List)
          .aria_label(fendrel::SharedString::from_static("Conversation"))
          .track_focus(transcript_focus)
          .on_key_down(cx.listener<fendrel::KeyDownEvent>(
              [](Ai& ai, const fendrel::KeyDownEvent& event, fendrel::Window& window, Cx& icx) {
                if (ai.transcript_key(event, window, icx))
                  icx.app().set_propagate_event(false);
              }))
          // Tab from the list reaches its current message's buttons; any
          // other Tab goes on to the window's own order.
          .on_action<fendrel_base::root::Tab>(
              [weak = cx.weak_entity()](const fendrel_base::root::Tab&, fendrel::Window& window, fendrel::App& app) {
                transcript_tab_action(weak, true, window, app);
              })
          .on_action<fendrel_base::root::TabPrev>(
              [weak = cx.weak_entity()](const fendrel_base::root::TabPrev&, fendrel::Window& window,
                                        fendrel::App& app) { transcript_tab_action(weak, false, window, app); })
          // A press in the transcript takes the keyboard from the composer,
          // whose copy keeps Control+C even with nothing of its own selected,
          // so that the text selected here is what Control+C copies.
          .on_mouse_down(fendrel::MouseButton::Left,
                         cx.listener<fendrel::MouseDownEvent>(
                             [](Ai& ai, const fendrel::MouseDownEvent&, fendrel::Window& window, Cx& icx) {
                               window.focus(ai.transcript_focus);
                               if (ai.quote) {
                                 ai.quote.reset();
                                 icx.notify();
                               }
                             }))
          .on_mouse_up(fendrel::MouseButton::Left,
                       cx.listener<fendrel::MouseUpEvent>(
                           [](Ai& ai, const fendrel::MouseUpEvent& event, fendrel::Window& window, Cx& icx) {
                             ai.offer_quote(event.position, window, icx);
                           })));
  return finish(std::move(root));
}

}  // namespace desktop::ai
