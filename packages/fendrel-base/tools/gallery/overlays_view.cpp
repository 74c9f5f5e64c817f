// The `overlays` view. The model owns the window's tooltip overlay, the
// toast queue with its two stacks' states, and what tests read back; the
// popovers and the hover card keep their own state in the window, keyed by
// their ids, and tell the model of their changes. The toast queue is moved
// on by a task that ticks every 50 ms while any toast is in it.
#include "overlays_view.h"

#include <chrono>
#include <memory>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "fendrel/app/app.h"
#include "fendrel/app/async_context.h"
#include "fendrel/elements/div.h"
#include "fendrel/util/checked_cell.h"
#include "fendrel/view/view.h"
#include "fendrel/window/dismiss_event.h"
#include "fendrel/window/window.h"
#include "fendrel_base/button/button.h"
#include "fendrel_base/element_ext/element_ext.h"
#include "fendrel_base/hover_card/hover_card.h"
#include "fendrel_base/popover/popover.h"
#include "fendrel_base/toast/toast.h"
#include "fendrel_base/toast/toast_manager.h"
#include "fendrel_base/toast/toast_stack.h"
#include "fendrel_base/tooltip/tooltip.h"
#include "gallery_style.h"

namespace fendrel_base::gallery {

using namespace fendrel;
using namespace std::chrono_literals;

namespace {

// The popover panels' green, which nothing else in the view uses, so a test
// can find a panel by its pixels.
constexpr Hsla k_panel = hsla(0.36f, 0.55f, 0.42f, 1);
constexpr Hsla k_panel_ink = hsla(0, 0, 1, 1);
constexpr Hsla k_tip = hsla(0.61f, 0.25f, 0.18f, 1);
// Set on each stack, not on the single toasts.
constexpr float k_toast_width = 220;

using BoundsCell = std::shared_ptr<CheckedCell<Bounds<Pixels>>>;

// What a toast carries besides its id and timing. Both stacks draw from one queue, and
// `bottom_left` decides which of them shows the entry.
struct ToastEntry {
  std::string text;
  bool bottom_left = false;
};

using Toasts = toast::ToastManager<std::uint64_t, ToastEntry>;

// The view's state. Main-thread-only, an entity's state.
struct OverlaysModel {
  // There is no default constructor, so a model cannot exist without its tooltip overlay; the
  // overlay has to be created first.
  explicit OverlaysModel(Entity<tooltip::TooltipOverlay> overlay) : tooltips(std::move(overlay)) {}

  Entity<tooltip::TooltipOverlay> tooltips;
  // One cell per tool, written when the tool is laid out and read when a tooltip is asked for. The
  // pointers start out null, and `make_overlays_view` must fill them before the first render uses
  // them.
  std::array<BoundsCell, k_overlay_tools.size()> tool_bounds;
  // Set together with `tool_entered` when the pointer comes onto a tool. Leaving does not clear
  // them, so they tell of the latest entry, not of a current hover.
  std::optional<Instant> tool_entered_at;
  std::optional<std::string> tool_entered;
  std::optional<Instant> tooltip_changed_at;
  // The anchor seen at the last change; `tooltip_changed_at` moves only when a new one differs
  // from it.
  std::optional<Bounds<Pixels>> shown_anchor;
  // Held here so that the watch on the overlay lasts as long as the model.
  std::optional<Subscription> tooltip_watch;
  // Indexed like `k_popover_edges`, so it needs a slot for each edge. It is a copy for the tests;
  // writing to it neither opens nor closes a popover.
  std::array<bool, 4> popover_open{};
  bool card_open = false;
  Toasts toasts{400ms, 200ms};
  // Serves as the toast's id and as the number in its text. It only counts up, so a dismissed
  // toast's id is not given to a later one.
  std::uint64_t next_toast = 1;
  toast::ToastStackState top_right;
  toast::ToastStackState bottom_left;
  // Keeps the handle of the latest ticking task. It is not emptied when the loop ends, so
  // `ticking`, not this, tells whether one is running.
  std::optional<Task<void>> ticker;
  // True from the push that starts the loop until the tick that finds the queue empty.
  bool ticking = false;
};

// The text of one tooltip. Main-thread-only, a view entity.
struct TooltipText {
  SharedString text;

  // The text is copied into the label and into the child, because the view may be rendered more
  // than once and has to keep its own.
  tooltip::Tooltip render(Window&, Context<TooltipText>&) {
    // Announced as a tooltip named by its text.
    tooltip::Tooltip tip = tooltip::Tooltip(div().role(A11yRole::Tooltip).aria_label(text).id("tooltip-popup"))
                               .padding(DefiniteLength(px(6)))
                               .corner_radii(AbsoluteLength(px(4)))
                               .background(Fill(k_tip))
                               .text(text_of(k_surface, 12));
    return std::move(tip).child(text);
  }
};

// Only the width varies between callers. The accessible label is given apart from the visible one,
// which matters for a button that shows just a cross.
button::Button styled_button(ElementId id, std::string label, std::string a11y_label, float width) {
  button::Button built = button::button(std::move(id))
                             .accessibility_label(SharedString(std::move(a11y_label)))
                             .display(Display::Flex)
                             .align_items(AlignItems::Center)
                             .justify_content(AlignContent::Center)
                             .size(sized(width, 28))
                             .background(Fill(k_surface))
                             .text(text_of(k_ink))
                             .hover([](StyleBuilder&& s) { return std::move(s).background(Fill(k_hover)); });
  return with_focus_ring(std::move(built), 6).child(SharedString(std::move(label)));
}

// Moves the queue on every 50 ms while it holds a toast; the stacks being
// hovered or focused holds the countdown.
Task<void> tick_toasts(WeakEntity<OverlaysModel> weak, AsyncApp async) {
  // Each round waits first, so a new toast is drawn at least once before the queue is moved on.
  for (;;) {
    co_await async.background_executor().timer(50ms);
    base::Result<bool> more = async.update([&](App& app) {
      // The loop holds the model weakly and tries again on each tick, so it does not keep a closed
      // view's state alive; once the model is gone the loop ends.
      std::optional<Entity<OverlaysModel>> model = weak.upgrade();
      if (!model)
        return false;
      return model->update(app, [&](OverlaysModel& m, Context<OverlaysModel>& cx) {
        // There is one queue and so one pause: a pointer resting on the bottom left stack also
        // holds the countdown of a timed toast at the top right.
        const bool paused = m.top_right.hovered() || m.top_right.focused() || m.bottom_left.hovered() ||
                            m.bottom_left.focused();
        // Takes the clock's time instead of assuming 50 ms, since a tick may come late. The result
        // is dropped because the redraw below is asked for either way.
        static_cast<void>(m.toasts.advance(cx.app().background_executor().now(), paused));
        cx.notify();
        // Cleared in the same update that finds the queue empty. A later push then sees false and
        // starts a new loop, so no toast is left without a ticker.
        m.ticking = m.toasts.begin() != m.toasts.end();
        return m.ticking;
      });
    });
    // Ends when the update itself failed, when the model is gone or when the queue is empty.
    if (!more || !*more)
      co_return;
  }
}

// Adds a toast and makes sure the queue is being moved on. An empty `remaining` is passed along as
// it is for the toasts without a countdown.
void push_toast(OverlaysModel& m, Context<OverlaysModel>& cx, std::string text, bool bottom_left,
                std::optional<Duration> remaining) {
  m.toasts.push(m.next_toast++, ToastEntry{std::move(text), bottom_left}, remaining,
                cx.app().background_executor().now());
  // At most one loop runs at a time; a second would double the ticks and the redraws. The flag is
  // set before the task is spawned, so a further push does not start another.
  if (!m.ticking) {
    m.ticking = true;
    // The task is handed the application context by reference, while `tick_toasts` takes it by
    // value. The coroutine thus owns its copy across its waits instead of pointing at something
    // that may be gone.
    m.ticker.emplace(cx.spawn(
        [](WeakEntity<OverlaysModel> weak, AsyncApp& async) { return tick_toasts(std::move(weak), async); }));
  }
  // Shows the toast in the next frame instead of after the first tick.
  cx.notify();
}

// Drawing reads the model, and the handlers change it through copies of its handle. What comes out
// of drawing, such as a panel's position, goes into cells, because storing it must not cause
// another draw.
struct OverlaysView {
  Entity<OverlaysModel> model;
  // Where the right edge's panel was last placed.
  std::shared_ptr<CheckedCell<std::optional<Bounds<Pixels>>>> right_panel =
      std::make_shared<CheckedCell<std::optional<Bounds<Pixels>>>>();

  Div render(Window& window, Context<OverlaysView>& cx) {
    const OverlaysModel& m = model.read(cx);
    Div body = div()
                   .display(Display::Flex)
                   .flex_direction(FlexDirection::Column)
                   .gap(DefiniteLength(px(16)))
                   .child(caption("Floating overlays", k_ink, 15))
                   .child(row("Tooltips", div().child(toolbar(m))))
                   .child(row("Hover card", hover_card_row()))
                   .child(row("Toasts", toast_buttons()))
                   .child(caption("Rest on a tool for its tooltip, then slide along the row. The edge buttons open "
                                  "popovers that stay inside the window."));
    // The paddings on three sides keep the body clear of the floating parts. The top trigger ends
    // at 8 + 28 = 36, under 56; the left one at 8 + 76 = 84, under 100; the right toast stack
    // reaches 12 + 220 = 232, under 250.
    body.style().padding.top = DefiniteLength(px(56));
    body.style().padding.left = DefiniteLength(px(100));
    body.style().padding.right = DefiniteLength(px(250));
    Div page = div()
                   .size(Size<Length>{fraction(1), fraction(1)})
                   .background(Fill(k_backdrop))
                   .text(text_of(k_ink))
                   .child(std::move(body));
    // Makes the page the box that its absolutely placed children, the popover triggers and the
    // toast stacks, measure their insets from.
    page.style().position = Position::Relative;
    // Read on each render, so the triggers are centred anew when the window has changed its size.
    const Size<Pixels> viewport = window.viewport_size();
    for (std::size_t edge = 0; edge < k_popover_edges.size(); ++edge)
      page.push_child(into_any_element(edge_popover(edge, viewport)));
    // Both stacks go in even when they have no toast. They follow the popover triggers, and the
    // tooltip overlay follows them.
    page.push_child(into_any_element(toast_stack(m, false)));
    page.push_child(into_any_element(toast_stack(m, true)));
    page.push_child(into_any_element(m.tooltips));
    return page;
  }

  // --- Tooltips

  // Adjacent buttons: the pointer goes from one straight onto the next.
  Div toolbar(const OverlaysModel& m) const {
    Div bar = div().display(Display::Flex);
    // The tools' handlers hold the overlay weakly; the model is its owner.
    const WeakEntity<tooltip::TooltipOverlay> overlay = m.tooltips.downgrade();
    for (std::size_t ix = 0; ix < k_overlay_tools.size(); ++ix) {
      // Copied, because the handlers and the tooltip's builder below each keep the name beyond
      // this loop.
      const std::string name = k_overlay_tools[ix];
      const BoundsCell cell = m.tool_bounds[ix];
      // The inner function runs when a tooltip is requested, not now, so it reads the cell at that
      // moment and anchors to where the tool was last drawn. Reading the bounds here would give
      // those from before this frame's layout.
      auto requests = tooltip::hover_requests(overlay, [cell, name](Window&, App&) {
        return std::optional(tooltip::tooltip_request(
            [name](Window&, App& app) {
              return AnyView(app.new_entity<TooltipText>(
                  [&](Context<TooltipText>&) { return TooltipText{SharedString(name)}; }));
            },
            *cell->borrow()));
      }, ElementId::named_integer("tool"_ss, ix));
      const Entity<OverlaysModel> owner = model;
      button::Button tool =
          styled_button(ElementId::named_integer("tool"_ss, ix), name, name, 64)
              .position(Position::Relative)
              .on_hover([requests, owner, name](bool hovered, Window& window, App& app) {
                // The entry is noted before the request goes out, so the time of entering is not
                // later than that of the tooltip it leads to. Nothing drawn depends on it, hence
                // no notify.
                if (hovered) {
                  owner.update(app, [&](OverlaysModel& m, Context<OverlaysModel>& cx) {
                    m.tool_entered_at = cx.app().background_executor().now();
                    m.tool_entered = name;
                  });
                }
                // Passed on for leaving as well as entering; without the leave the request side
                // would not learn that the pointer has gone.
                requests(hovered, window, app);
              })
              .on_click([overlay](const ClickEvent&, Window&, App& app) {
                // A press puts the tooltip away at once.
                if (std::optional<Entity<tooltip::TooltipOverlay>> shown = overlay.upgrade())
                  shown->update(app, [](tooltip::TooltipOverlay& o, Context<tooltip::TooltipOverlay>& cx) { o.hide(cx); });
              });
      // Refreshes the cell whenever the tool is laid out. The snapshot later compares these same
      // bounds with the shown tooltip's anchor to tell which tool it belongs to.
      bar.push_child(into_any_element(element_ext::on_prepaint(
          std::move(tool), [cell](Bounds<Pixels> bounds, Window&, App&) { *cell->borrow_mut() = bounds; })));
    }
    return bar;
  }

  // --- Popovers

  popover::Popover edge_popover(std::size_t edge, Size<Pixels> viewport) const {
    // Indexed by edge, in the order the insets below use: 0 is the top, 1 the right, 2 the bottom
    // and 3 the left. Reordering `k_popover_edges` means reordering this and those branches too.
    static constexpr AnchorCorner k_anchors[] = {AnchorCorner::TopLeft, AnchorCorner::TopLeft,
                                                 AnchorCorner::BottomLeft, AnchorCorner::LeftCenter};
    const std::string name = k_popover_edges[edge];
    const Entity<OverlaysModel> owner = model;
    popover::Popover pop =
        popover::Popover(ElementId::named_integer("edge-popover"_ss, edge))
            .anchor(k_anchors[edge])
            .gap(px(6))
            .trigger([name](bool open, Window&, App&) {
              return styled_button("trigger", name, name + " popover", 76).selected(open);
            })
            .content([name](popover::PopoverState&, Window&, Context<popover::PopoverState>& cx) {
              // The close button's handler keeps the state weakly, so a panel that is still drawn
              // does not prolong the popover's life.
              const WeakEntity<popover::PopoverState> state = cx.entity().downgrade();
              Div panel = div()
                              .display(Display::Flex)
                              .flex_direction(FlexDirection::Column)
                              .gap(DefiniteLength(px(10)))
                              .padding(DefiniteLength(px(12)))
                              .size(sized(200, 110))
                              .corner_radii(AbsoluteLength(px(8)))
                              .background(Fill(k_panel))
                              .text(text_of(k_panel_ink))
                              .child(SharedString(fmt::format("{} popover", name)))
                              .child(div().text(text_of(k_panel_ink, 12)).child("Escape or a press outside closes it."));
              return std::move(panel).child(
                  styled_button("close", "Close", name + " popover close", 70)
                      .on_click([state](const ClickEvent&, Window&, App& app) {
                        // A click that arrives once the state is gone does nothing.
                        if (std::optional<Entity<popover::PopoverState>> open = state.upgrade())
                          open->update(app, [](popover::PopoverState&, Context<popover::PopoverState>& cx) {
                            // The button asks for dismissal instead of clearing an open flag, so
                            // the popover remains the one to change its state and report it
                            // through `on_open_change`.
                            cx.emit(DismissEvent{});
                          });
                      }));
            })
            .on_open_change([owner, edge](const bool& open, Window&, App& app) {
              // Copies the popover's own state into the model for the snapshot.
              owner.update(app, [&](OverlaysModel& m, Context<OverlaysModel>& cx) {
                m.popover_open[edge] = open;
                cx.notify();
              });
            });
    // Only the right edge's panel is recorded. The cell is not emptied on closing, so it keeps the
    // last placement; `popover_open[1]` tells whether the panel is open.
    if (edge == 1) {
      // Kept in a cell, not the model: the position is a result of drawing,
      // not a cause to draw again.
      std::move(pop).on_position([cell = right_panel](const positioner::ResolvedPosition& placed,
                                                             Bounds<Pixels>) { *cell->borrow_mut() = placed.bounds; });
    }
    StyleRefinement& s = pop.style();
    s.position = Position::Absolute;
    // 38 is half the trigger's width of 76. In a window 800 px wide the trigger starts at 362 and
    // ends at 438, centred on 400; a new trigger width needs a new number here.
    const float mid_x = viewport.width.value() / 2 - 38;
    // The side triggers sit below the top right toast stack's reach.
    const float mid_y = viewport.height.value() * 0.65f - 14;
    // The top and bottom triggers are centred across the window and sit 8 px from their edge; the
    // side ones sit 8 px from theirs at the height worked out above.
    if (edge == 0 || edge == 2) {
      (edge == 0 ? s.inset.top : s.inset.bottom) = px_length(8);
      s.inset.left = px_length(mid_x);
    } else {
      (edge == 1 ? s.inset.right : s.inset.left) = px_length(8);
      s.inset.top = px_length(mid_y);
    }
    return pop;
  }

  // --- Hover card

  Div hover_card_row() const {
    const Entity<OverlaysModel> owner = model;
    Div trigger = div()
                      .padding(DefiniteLength(px(4)))
                      .text(text_of(k_accent))
                      .child("Hover for details");
    // Giving the trigger an id turns the plain `Div` into a `Stateful<Div>`, which is why the
    // labelled trigger needs a variable of its own.
    Stateful<Div> labelled =
        std::move(trigger).role(A11yRole::Group).aria_label(SharedString::from_static("Details")).id("details");
    hover_card::HoverCard card =
        hover_card::hover_card("hover-card")
            .trigger(std::move(labelled))
            .content([](hover_card::HoverCardState&, Window&, Context<hover_card::HoverCardState>&) {
              Div content = div()
                                .display(Display::Flex)
                                .flex_direction(FlexDirection::Column)
                                .gap(DefiniteLength(px(6)))
                                .padding(DefiniteLength(px(12)))
                                .size(sized(220, 76))
                                .corner_radii(AbsoluteLength(px(8)))
                                .border_widths(AbsoluteLength(px(1)))
                                .border_color(k_faint)
                                .background(Fill(k_surface))
                                .child(caption("A hover card", k_ink))
                                .child(caption("It stays while the pointer is on it.", k_muted, 12));
              return std::move(content).id("hover-card-content");
            })
            .on_open_change([owner](const bool& open, Window&, App& app) {
              // The card opens and closes by its own state; this only mirrors the change for the
              // snapshot.
              owner.update(app, [&](OverlaysModel& m, Context<OverlaysModel>& cx) {
                m.card_open = open;
                cx.notify();
              });
            });
    return div().child(std::move(card));
  }

  // --- Toasts

  Div toast_buttons() const {
    const Entity<OverlaysModel> owner = model;
    // Makes a click handler for one kind of toast. The returned handler captures everything by
    // value, since it is called long after `toast_buttons` has returned.
    auto pusher = [owner](bool bottom_left, std::optional<Duration> remaining) {
      return [owner, bottom_left, remaining](const ClickEvent&, Window&, App& app) {
        owner.update(app, [&](OverlaysModel& m, Context<OverlaysModel>& cx) {
          // Read before `push_toast` raises the counter, and within the same update, so the number
          // in the text is the id the toast gets.
          const std::uint64_t n = m.next_toast;
          // The "4 s" is fixed text that matches the one timed button, which passes `4s`; another
          // duration would need the text changed with it.
          std::string text = remaining ? fmt::format("Toast {}, gone in 4 s", n) : fmt::format("Toast {}", n);
          push_toast(m, cx, std::move(text), bottom_left, remaining);
        });
      };
    };
    return div()
        .child(styled_button("toast-top", "Top right", "Toast at top right", 84).on_click(pusher(false, std::nullopt)))
        .child(styled_button("toast-bottom", "Bottom left", "Toast at bottom left", 96)
                   .on_click(pusher(true, std::nullopt)))
        .child(styled_button("toast-timed", "Timed", "Timed toast", 64).on_click(pusher(false, 4s)))
        .child(styled_button("toast-dismiss", "Dismiss", "Dismiss newest toast", 74)
                   .on_click([owner](const ClickEvent&, Window&, App& app) {
                     owner.update(app, [&](OverlaysModel& m, Context<OverlaysModel>& cx) {
                       std::optional<std::uint64_t> newest;
                       // Runs to the end without a break, so the last entry not already leaving
                       // wins. With toasts 1, 2 and 3 of which 3 is leaving, it picks 2, and
                       // repeated presses work back through the queue instead of hitting the same
                       // toast again.
                       for (const auto& entry : m.toasts) {
                         if (entry.phase != toast::ToastPhase::Leaving)
                           newest = entry.id;
                       }
                       // With no toast to pick, or when the queue reports nothing dismissed, no
                       // redraw is asked for.
                       if (newest && m.toasts.dismiss(*newest, cx.app().background_executor().now()))
                         cx.notify();
                     });
                   }));
  }

  // Builds one of the two stacks from the shared queue. The stack's state lives in the model, so
  // hover and focus outlast a render and can be read by the ticker.
  toast::ToastStack toast_stack(const OverlaysModel& m, bool bottom_left) const {
    const Entity<OverlaysModel> owner = model;
    toast::ToastStack stack = toast::toast_stack(bottom_left ? "toasts-bottom-left" : "toasts-top-right",
                                                 bottom_left ? m.bottom_left : m.top_right)
                                  .anchor(bottom_left ? AnchorCorner::BottomLeft : AnchorCorner::TopRight);
    // Entries keep the queue's order within each stack; those meant for the other corner are
    // passed over.
    for (const auto& entry : m.toasts) {
      if (entry.toast.bottom_left != bottom_left)
        continue;
      // Copied out because `entry` is a reference good only during this pass, while the dismiss
      // handler runs later.
      const std::uint64_t id = entry.id;
      // A toast on its way out is still in the queue, so it is still drawn, faded to 0.4, until
      // the queue drops it.
      toast::Toast card = toast::toast()
                              .display(Display::Flex)
                              .align_items(AlignItems::Center)
                              .justify_content(AlignContent::SpaceBetween)
                              .padding(DefiniteLength(px(10)))
                              .corner_radii(AbsoluteLength(px(8)))
                              .border_widths(AbsoluteLength(px(1)))
                              .border_color(k_faint)
                              .background(Fill(k_surface))
                              .opacity(entry.phase == toast::ToastPhase::Leaving ? 0.4f : 1.0f);
      std::move(card)
          .child(caption(entry.toast.text, k_ink))
                 .child(styled_button(ElementId::named_integer("dismiss"_ss, id), "\u00d7",
                                      fmt::format("Dismiss toast {}", id), 24)
                            .on_click([owner, id](const ClickEvent&, Window&, App& app) {
                              // Dismisses by id, not by position, because the queue may have
                              // changed between drawing the button and the click.
                              owner.update(app, [&](OverlaysModel& m, Context<OverlaysModel>& cx) {
                                if (m.toasts.dismiss(id, cx.app().background_executor().now()))
                                  cx.notify();
                              });
                            }));
      // The item's name comes from the toast's id, so a toast keeps its identity in the stack when
      // others before it leave.
      std::move(stack).item(SharedString(fmt::format("toast-{}", id)), std::move(card));
    }
    StyleRefinement& s = stack.style();
    s.position = Position::Absolute;
    s.size.width = px_length(k_toast_width);
    // Each stack keeps 52 px from its edge, which clears the popover trigger there: that one ends
    // 8 + 28 = 36 px in.
    if (bottom_left) {
      s.inset.bottom = px_length(52);
      s.inset.left = px_length(12);
    } else {
      s.inset.top = px_length(52);
      s.inset.right = px_length(12);
    }
    return stack;
  }
};

}  // namespace

// Built from the inside out: the overlay, then the model that owns and watches it, then the view
// that holds the model.
AnyView make_overlays_view(App& app) {
  Entity<tooltip::TooltipOverlay> tooltips =
      app.new_entity<tooltip::TooltipOverlay>([](Context<tooltip::TooltipOverlay>&) { return tooltip::TooltipOverlay(); });
  Entity<OverlaysModel> model = app.new_entity<OverlaysModel>([&](Context<OverlaysModel>& cx) {
    OverlaysModel m(tooltips);
    // Each tool gets a cell of its own. Sharing one would leave all tooltips anchored to whichever
    // tool was laid out last.
    for (BoundsCell& cell : m.tool_bounds)
      cell = std::make_shared<CheckedCell<Bounds<Pixels>>>();
    // Notes when the shown tooltip changes, for the tests' timing.
    m.tooltip_watch.emplace(cx.observe(tooltips, [](OverlaysModel& m, Entity<tooltip::TooltipOverlay> overlay,
                                                    Context<OverlaysModel>& cx) {
      // `m` here is the callback's own parameter, the model as stored in its entity. The lambda
      // captures nothing, so it does not depend on the local `m` that is returned below.
      const std::optional<tooltip::TooltipRequest>& current = overlay.read(cx).current();
      const std::optional<Bounds<Pixels>> anchor =
          current ? std::optional(current->anchor) : std::optional<Bounds<Pixels>>();
      // The overlay may notify without showing anything new, and such a call must not move the
      // time. Hiding counts as a change, since the anchor goes from a value to none.
      if (anchor != m.shown_anchor) {
        m.shown_anchor = anchor;
        m.tooltip_changed_at = cx.app().background_executor().now();
      }
    }));
    return m;
  });
  return AnyView(app.new_entity<OverlaysView>([&](Context<OverlaysView>&) { return OverlaysView{std::move(model)}; }));
}

// Gathers the model, the overlay and the drawing cells into one plain value. It changes nothing,
// so a test can call it between steps.
std::optional<OverlaysSnapshot> overlays_snapshot(App& app, const AnyView& root) {
  // The downcast yields nothing for a root of another type, and then there is no snapshot.
  std::optional<Entity<OverlaysView>> view = root.entity().downcast<OverlaysView>();
  if (!view)
    return std::nullopt;
  const OverlaysModel& m = view->read(app).model.read(app);
  OverlaysSnapshot seen;
  const tooltip::TooltipOverlay& overlay = m.tooltips.read(app);
  if (const std::optional<tooltip::TooltipRequest>& current = overlay.current()) {
    // The request carries no tool index, so the tool is found by its bounds, which differ from
    // tool to tool. If the tools have been laid out elsewhere since the request, none matches and
    // `seen.tooltip` is left as it was.
    for (std::size_t ix = 0; ix < k_overlay_tools.size(); ++ix) {
      if (*m.tool_bounds[ix]->borrow() == current->anchor)
        seen.tooltip = k_overlay_tools[ix];
    }
  }
  seen.tooltip_revision = overlay.revision();
  seen.tool_entered_at = m.tool_entered_at;
  seen.tool_entered = m.tool_entered;
  seen.tooltip_changed_at = m.tooltip_changed_at;
  seen.popover_open = m.popover_open;
  // Copied out of the cell, so the snapshot stays as it is when a later frame places the panel
  // again.
  seen.right_panel = *view->read(app).right_panel->borrow();
  seen.card_open = m.card_open;
  // Counts the entries of both stacks, including those that are still leaving, so the number falls
  // only when the queue drops a toast, not at the press that dismisses it.
  seen.toasts = static_cast<std::size_t>(std::distance(m.toasts.begin(), m.toasts.end()));
  return seen;
}

}  // namespace fendrel_base::gallery
