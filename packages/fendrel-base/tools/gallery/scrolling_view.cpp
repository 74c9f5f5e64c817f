// The `scrolling` view. Everything starts at the top and at rest, so the
// first frame is the same whenever it is drawn: the bars of the
// while-scrolling and on-hover columns are hidden until something scrolls
// or hovers, and the others stand at the start of their tracks.
#include "scrolling_view.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "fendrel/app/app.h"
#include "fendrel/elements/canvas.h"
#include "fendrel/elements/div.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_base/auto_scroll/auto_scroll.h"
#include "fendrel_base/button/button.h"
#include "fendrel_base/scrollable_mask/scrollable_mask.h"
#include "fendrel_base/scrollbar/scrollbar.h"
#include "fendrel_base/virtual_list/virtual_list.h"
#include "gallery_style.h"

namespace fendrel_base::gallery {

using namespace fendrel;
using auto_scroll::AutoScroll;
using scrollbar::Scrollbar;
using scrollbar::ScrollbarAxis;
using scrollbar::ScrollbarShowMode;
using virtual_list::ItemRange;

namespace {

// ---------------------------------------------------------------------------
// Measures

constexpr float k_row = 20;
// Ten rows of `k_row` fill a box exactly: 200 / 20.
constexpr float k_box_height = 200;

// Tall enough to need scrolling: 60 rows of 20 px are 1200 px in a 200 px box, which leaves 1000
// px to scroll.
constexpr std::size_t k_column_rows = 60;
constexpr float k_column_width = 96;

// Narrower than the table, whose 12 columns of 80 px make 960 px, so the table has to scroll
// sideways inside the page.
constexpr float k_page_width = 360;
constexpr std::size_t k_table_columns = 12;
// Body rows; `table()` adds a header line, so the grid is 31 lines, or 620 px, tall and the page
// overflows downwards too.
constexpr std::size_t k_table_rows = 30;
constexpr float k_cell_width = 80;

constexpr float k_list_width = 220;

// 40 rows of 20 px are 800 px, so the drag list can scroll by 600 px.
constexpr std::size_t k_pick_rows = 40;
constexpr float k_picks_width = 200;

// One column of the first section. Its index in `k_mode_columns` also picks its handle in
// `ScrollingModel::columns`, so a fourth entry here needs a fourth handle there.
struct ModeColumn {
  const char* name;
  ScrollbarShowMode mode;
};
constexpr ModeColumn k_mode_columns[] = {
    {"WhileScrolling", ScrollbarShowMode::WhileScrolling},
    {"OnHover", ScrollbarShowMode::OnHover},
    {"Always", ScrollbarShowMode::Always},
};

// A scrolled amount as the view reports it: how far from the start, never
// less than 0 (an offset is 0 at the start and negative past it).
float scrolled(Pixels offset) {
  // The test turns NaN, infinities and overscroll before the start into 0. It also replaces the
  // negative zero that negating an offset of 0 gives, which would otherwise be printed as "-0".
  const float value = -offset.value();
  return std::isfinite(value) && value > 0 ? value : 0.0f;
}

// Makes the element the reference for absolutely placed children, such as the listening canvas in
// `picks`.
Div placed_over(Div element) {
  element.style().position = Position::Relative;
  return element;
}

// A row exactly `k_row` tall. The height must hold, without shrinking in a flex parent, because
// `pick_row_at` and `rows_in_view` find rows by dividing by `k_row`.
Div text_row(std::string text, Hsla background) {
  Div row = div()
                .size(Size<Length>{Length::automatic(), px_length(k_row)})
                .flex_shrink(0.0f)
                .background(Fill(background))
                .display(Display::Flex)
                .align_items(AlignItems::Center)
                .child(SharedString(std::move(text)));
  row.style().padding.left = DefiniteLength(px(6));
  return row;
}

// Takes an index from 0, not the number shown: index 0, labelled "Row 1", gets `k_surface`.
Hsla striped(std::size_t index) { return index % 2 == 0 ? k_surface : k_backdrop; }

// A section: its title over its content.
Div section(const char* title, Div content) {
  return div()
      .display(Display::Flex)
      .flex_direction(FlexDirection::Column)
      .gap(DefiniteLength(px(6)))
      .child(caption(title, k_ink, 13))
      .child(std::move(content));
}

// ---------------------------------------------------------------------------
// The model

// What the view scrolls and what the drag list has picked. Main-thread-only,
// an entity's state.
struct ScrollingModel {
  // In the order of `k_mode_columns`. A handle is given both to the box that scrolls and to its
  // `Scrollbar`, which is what ties the two together.
  std::array<ScrollHandle, 3> columns;
  ScrollHandle page;
  ScrollHandle table;
  virtual_list::VirtualListScrollHandle rows;
  // One size per virtual row, built once in `make_scrolling_view` and handed to the list again at
  // each render rather than rebuilt.
  virtual_list::ItemSizes row_sizes;
  // The virtual list's rows that met its viewport at its last frame
  // (indices, half open); none before the first.
  std::optional<ItemRange> shown;

  // Besides the offset, this handle gives the list's bounds, which `pick_row_at` needs to turn a
  // window position into a row.
  ScrollHandle picks;
  // The row the drag began on and the row under the pointer now.
  std::optional<std::size_t> anchor;
  // May lie above or below `anchor`; `picked` puts the two in order. Both outlive the drag, so the
  // pick stays shown after the release.
  std::optional<std::size_t> head;
  // Set by a press on the list and cleared by the release. The move and release handlers hear the
  // whole window, and this flag tells them whether the event belongs to a drag.
  bool dragging = false;
  // Its `pointer` holds the position of the last drag move, which `auto_scroll_tick` reads while
  // the pointer rests.
  AutoScroll auto_scroll;

  // The drag list's row under a pointer at height `y`, read against where
  // the list was last laid out: a pointer above or below the list picks
  // its first or last row in view, so a drag past an edge extends the pick
  // as the list scrolls.
  std::size_t pick_row_at(float y) const {
    const Bounds<Pixels> bounds = picks.bounds();
    const float top = bounds.origin.y.value();
    // One pixel short of the lower edge, so a pointer below the list stays on the last row in
    // view: unscrolled, 199 / 20 gives row 9, where 200 / 20 would give row 10, just out of view.
    // The outer `max` keeps `bottom` from falling below `top` for an empty box, which `std::clamp`
    // doesn't allow.
    const float bottom = top + std::max(bounds.size.height.value() - 1, 0.0f);
    const float inside = std::isfinite(y) ? std::clamp(y, top, bottom) : top;
    // From window to content coordinates. With the list's top at 100, scrolled by 50, a pointer at
    // 175 is 75 + 50 = 125 px along, and 125 / 20 falls in row 6.
    const float along = inside - top + scrolled(picks.offset().y);
    const float row = std::floor(along / k_row);
    // Written as a negation so that NaN also ends here, before the cast to an unsigned integer,
    // which is undefined for NaN and negative rows.
    if (!(row > 0))
      return 0;
    // Holds the result to a real row if the box shows space past the last one.
    return std::min(static_cast<std::size_t>(row), k_pick_rows - 1);
  }

  // The picked rows as indices from 0, both ends included, or none before the first press.
  std::optional<std::pair<std::size_t, std::size_t>> picked() const {
    if (!anchor || !head)
      return std::nullopt;
    // A drag upwards from row 7 to row 3 gives (3, 7), the same as one downwards from 3 to 7.
    return std::pair(std::min(*anchor, *head), std::max(*anchor, *head));
  }

  // The list's range of rows meeting the viewport at its current offset.
  static ItemRange rows_in_view(const virtual_list::VirtualListScrollHandle& handle) {
    // Without a viewport size the height counts as 0, and the result is an empty range.
    const std::optional<Size<Pixels>> viewport = handle.viewport_size();
    const float height = viewport ? viewport->height.value() : 0.0f;
    const float top = scrolled(handle.offset().y);
    if (!(height > 0))
      return {};
    // Rounding down here and up for `end` counts rows that are partly in view: scrolled by 50 in a
    // 200 px viewport, 2.5 and 12.5 become the half-open range 2 to 13.
    const auto first = static_cast<std::size_t>(std::floor(top / k_row));
    const auto end = static_cast<std::size_t>(std::ceil((top + height) / k_row));
    // Both ends are capped, so an offset past the content gives an empty range rather than indices
    // that don't exist.
    return {std::min(first, k_virtual_rows), std::min(end, k_virtual_rows)};
  }
};

// One tick of the drag list's auto-scroll: scroll by `speed`, held within
// the list, and pick up to the row now under the held pointer.
bool auto_scroll_tick(ScrollingModel& m, float speed, Context<ScrollingModel>& cx) {
  // Kept at 0 or above so that the bounds of the clamp below stay in order when the list has
  // nothing to scroll.
  const float furthest = std::max(m.picks.max_offset().height.value(), 0.0f);
  // A positive speed moves towards the end. At 590 px with a speed of 15 and 600 px as the
  // furthest, the list stops at 600.
  const float next = std::clamp(scrolled(m.picks.offset().y) + speed, 0.0f, furthest);
  // Negated back, since the handle's offsets run negative past the start; `scrolled` had turned
  // them positive.
  m.picks.set_offset({m.picks.offset().x, px(-next)});
  // A pointer held still sends no moves, so the row under it has to be found again here, after the
  // offset has changed. `anchor` stays, and the pick grows as rows pass.
  if (m.auto_scroll.pointer)
    m.head = m.pick_row_at(m.auto_scroll.pointer->y.value());
  cx.notify();
  // True even when the clamp left the offset where it was. The release handler in `picks` is what
  // calls `stop`.
  return true;
}

// ---------------------------------------------------------------------------
// The view

struct ScrollingView {
  // Shared with the event handlers, which take copies of this entity and reach the state through
  // it.
  Entity<ScrollingModel> model;

  Div render(Window&, Context<ScrollingView>& cx) {
    const ScrollingModel& m = model.read(cx);
    return view_page()
        .child(div()
                   .display(Display::Flex)
                   .gap(DefiniteLength(px(24)))
                   .child(section("Show modes", mode_columns(m)))
                   .child(section("Wide table", page(m))))
        .child(div()
                   .display(Display::Flex)
                   .gap(DefiniteLength(px(24)))
                   .child(section("100,000 rows", virtual_rows(m, cx)))
                   .child(section("Drag to pick", picks(m))));
  }

  // --- Show modes

  static Div mode_columns(const ScrollingModel& m) {
    Div line = div().display(Display::Flex).gap(DefiniteLength(px(10)));
    for (std::size_t i = 0; i < std::size(k_mode_columns); ++i) {
      const ModeColumn& column = k_mode_columns[i];
      Div rows = div()
                     .size(sized(k_column_width, k_box_height))
                     .background(Fill(k_surface))
                     .overflow_y_scroll()
                     .track_scroll(m.columns[i]);
      for (std::size_t row = 0; row < k_column_rows; ++row)
        rows.push_child(into_any_element(text_row(row_label(row + 1), striped(row))));
      // The index in the id keeps the three columns apart, as the name part is the same for all of
      // them; the bars below do likewise.
      Div labelled = std::move(rows)
                         .id(ElementId::named_integer(SharedString::from_static("mode-column"), i))
                         .role(A11yRole::ScrollView)
                         .aria_label(SharedString::from_static(column.name));
      // The bar is a sibling of the scrolling box, not its child, so it stays in place while the
      // rows move under it.
      Div boxed = placed_over(div())
                      .child(std::move(labelled))
                      .child(Scrollbar(m.columns[i])
                                 .id(ElementId::named_integer(SharedString::from_static("mode-bar"), i))
                                 .axis(ScrollbarAxis::Vertical)
                                 .show(column.mode));
      line.push_child(into_any_element(div()
                                           .display(Display::Flex)
                                           .flex_direction(FlexDirection::Column)
                                           .gap(DefiniteLength(px(4)))
                                           .child(std::move(boxed))
                                           .child(caption(column.name, k_muted, 11))));
    }
    return line;
  }

  // --- The wide table in its page

  static Div table() {
    // The full 960 px is set outright, so the grid keeps its width instead of fitting the 360 px
    // page.
    Div grid = div().size(Size<Length>{px_length(k_cell_width * k_table_columns), Length::automatic()});
    // Row 0 is the header, hence `<=`: the body runs from 1 to `k_table_rows`.
    for (std::size_t row = 0; row <= k_table_rows; ++row) {
      Div line = div().display(Display::Flex);
      for (std::size_t column = 0; column < k_table_columns; ++column) {
        // Body cells are named by row and column from 1, so row 3 at column index 0 reads "3.1".
        std::string text = row == 0 ? fmt::format("Column {}", column + 1) : fmt::format("{}.{}", row, column + 1);
        Div cell = div()
                       .size(sized(k_cell_width, k_row))
                       .flex_shrink(0.0f)
                       .display(Display::Flex)
                       .align_items(AlignItems::Center)
                       .background(Fill(row == 0 ? k_rail : striped(row)))
                       .text(text_of(row == 0 ? k_ink : k_muted, 11))
                       .child(SharedString(std::move(text)));
        cell.style().padding.left = DefiniteLength(px(6));
        line.push_child(into_any_element(std::move(cell)));
      }
      grid.push_child(into_any_element(std::move(line)));
    }
    return grid;
  }

  // Nests two scrollers with separate handles: the outer box moves down through `m.page`, and the
  // table's area moves sideways through `m.table`. The values in their labels are the offsets at
  // the time of this render.
  static Div page(const ScrollingModel& m) {
    StyleRefinement area_style;
    Div area = std::move(scrollable_mask::horizontal_scroll_area("table", m.table, area_style,
                                                                 into_any_element(table())))
                   .id("table-area")
                   .role(A11yRole::ScrollView)
                   .aria_label(SharedString::from_static("Wide table"))
                   .aria_value(SharedString(fmt::format("scrolled {:.0f} px", scrolled(m.table.offset().x))));
    Div content = div()
                      .size(sized(k_page_width, k_box_height))
                      .background(Fill(k_surface))
                      .overflow_y_scroll()
                      .track_scroll(m.page)
                      .child(div().padding(DefiniteLength(px(6))).child(caption("The page scrolls down; the table "
                                                                                "scrolls sideways.")))
                      .child(std::move(area))
                      .child(div().padding(DefiniteLength(px(6))).child(caption("The end of the page.")));
    Div labelled = std::move(content)
                       .id("page")
                       .role(A11yRole::ScrollView)
                       .aria_label(SharedString::from_static("Page"))
                       .aria_value(SharedString(fmt::format("scrolled {:.0f} px", scrolled(m.page.offset().y))));
    return placed_over(div())
        .child(std::move(labelled))
        .child(Scrollbar(m.page).axis(ScrollbarAxis::Vertical).show(ScrollbarShowMode::Always));
  }

  // --- The virtual list

  Div virtual_rows(const ScrollingModel& m, Context<ScrollingView>& cx) {
    // A copy for the click handler, which runs after this function has returned.
    const Entity<ScrollingModel> owner = model;
    // The callback builds rows just for the range the list passes in, so the cost of a frame
    // doesn't grow with `k_virtual_rows`. It is handed the view as an argument and captures
    // nothing.
    virtual_list::VirtualList list = virtual_list::virtual_list(
        cx.entity(), ElementId("rows"), virtual_list::Axis::Vertical, m.row_sizes,
        [](ScrollingView& view, ItemRange range, Window&, Context<ScrollingView>& cx) {
          std::vector<Div> rows;
          rows.reserve(range.size());
          for (std::size_t index = range.start; index < range.end; ++index)
            rows.push_back(text_row(row_label(index + 1), striped(index)));
          // The label above the list names the rows in view; when this
          // frame shows others, the next frame tells.
          view.model.update(cx, [](ScrollingModel& m, Context<ScrollingModel>& cx) {
            // Worked out from the handle rather than taken from `range`, so the label counts the
            // rows that meet the viewport, whatever range the list asked to have built.
            const ItemRange now = ScrollingModel::rows_in_view(m.rows);
            // The comparison ends the cycle: a change asks for one more frame, and a frame that
            // finds the same range asks for nothing. Without it, each draw would call for another.
            if (m.shown != now) {
              m.shown = now;
              // A notification during a draw marks the model's readers for
              // the next frame but asks for none; the deferred one lands
              // after the draw and does.
              cx.app().defer([id = cx.entity_id()](App& app) { app.notify(id); });
            }
          });
          return rows;
        });
    std::string shown = "no rows";
    // The range is half open and counted from 0, so only the start gains 1: 2 to 13 reads "Row 3
    // to Row 13".
    if (m.shown && !m.shown->empty())
      shown = fmt::format("{} to {}", row_label(m.shown->start + 1), row_label(m.shown->end));
    virtual_list::VirtualList labelled = std::move(list)
                                             .track_scroll(m.rows)
                                             .role(A11yRole::List)
                                             .aria_label(SharedString::from_static("Virtual list"))
                                             .aria_value(SharedString(std::move(shown)));
    virtual_list::VirtualList filled = std::move(labelled).background(Fill(k_surface));
    Div boxed = placed_over(div().size(sized(k_list_width, k_box_height)))
                    .child(std::move(filled))
                    .child(Scrollbar(m.rows).axis(ScrollbarAxis::Vertical).show(ScrollbarShowMode::Always));
    button::Button jump = button::button("jump")
                              .accessibility_label(SharedString::from_static("Jump to 50,000"))
                              .display(Display::Flex)
                              .align_items(AlignItems::Center)
                              .justify_content(AlignContent::Center)
                              .size(sized(120, 28))
                              .background(Fill(k_surface))
                              .text(text_of(k_ink))
                              .hover([](StyleBuilder&& s) { return std::move(s).background(Fill(k_hover)); })
                              .on_click([owner](const ClickEvent&, Window&, App& app) {
                                owner.update(app, [](ScrollingModel& m, Context<ScrollingModel>& cx) {
                                  // `k_jump_row` counts from 1 like the labels, while the list's
                                  // items count from 0.
                                  m.rows.scroll_to_item(k_jump_row - 1, ItemScrollAlignment::Center);
                                  cx.notify();
                                });
                              });
    return div()
        .display(Display::Flex)
        .gap(DefiniteLength(px(12)))
        .child(std::move(boxed))
        .child(with_focus_ring(std::move(jump), 6).child("Jump to 50,000"));
  }

  // --- The drag list

  Div picks(const ScrollingModel& m) {
    const Entity<ScrollingModel> owner = model;
    // Taken once, before the loop, so the highlighted rows and the spoken value below describe the
    // same pick.
    const std::optional<std::pair<std::size_t, std::size_t>> picked = m.picked();
    Div rows = div()
                   .size(sized(k_picks_width, k_box_height))
                   .background(Fill(k_surface))
                   .overflow_y_scroll()
                   .track_scroll(m.picks);
    for (std::size_t row = 0; row < k_pick_rows; ++row) {
      // Both ends belong to the pick, unlike the half-open ranges of the virtual list.
      const bool on = picked && row >= picked->first && row <= picked->second;
      rows.push_child(
          into_any_element(text_row(fmt::format("Item {}", row + 1), on ? k_accent_soft : striped(row))));
    }
    const std::string value =
        picked ? fmt::format("Items {} to {}", picked->first + 1, picked->second + 1) : std::string("none picked");
    Div labelled =
        std::move(rows)
            .id("picks")
            .role(A11yRole::ListBox)
            .aria_label(SharedString::from_static("Drag to pick"))
            .aria_value(SharedString(value))
            .on_mouse_down(MouseButton::Left, [owner](const MouseDownEvent& event, Window&, App& app) {
              owner.update(app, [&](ScrollingModel& m, Context<ScrollingModel>& cx) {
                // A press starts a new pick in place of the old one. With `anchor` and `head` on
                // the same row, that row is picked at once, before the pointer moves.
                const std::size_t row = m.pick_row_at(event.position.y.value());
                m.anchor = row;
                m.head = row;
                m.dragging = true;
                cx.notify();
              });
            });
    // The moves and the release of a drag are heard wherever the pointer
    // is, so the drag goes on past the list's edges.
    auto listening = canvas([](Bounds<Pixels>, Window&, App&) {},
                            [owner](Bounds<Pixels>, NoState&, Window& window, App&) {
                              window.on_mouse_event<MouseMoveEvent>(
                                  [owner](const MouseMoveEvent& event, DispatchPhase phase, Window&, App& app) {
                                    // Window handlers are called in more than one dispatch phase;
                                    // this lets the move be handled once.
                                    if (phase != DispatchPhase::Bubble)
                                      return;
                                    owner.update(app, [&](ScrollingModel& m, Context<ScrollingModel>& cx) {
                                      drag_to(m, event.position, cx);
                                    });
                                  });
                              window.on_mouse_event<MouseUpEvent>(
                                  [owner](const MouseUpEvent& event, DispatchPhase phase, Window&, App& app) {
                                    // Letting go of another button during the drag doesn't end it.
                                    if (phase != DispatchPhase::Bubble || event.button != MouseButton::Left)
                                      return;
                                    owner.update(app, [&](ScrollingModel& m, Context<ScrollingModel>& cx) {
                                      // A release that follows no press on this list changes
                                      // nothing and asks for no redraw.
                                      if (!m.dragging)
                                        return;
                                      m.dragging = false;
                                      // Otherwise the ticks could go on scrolling and moving
                                      // `head` after the release.
                                      m.auto_scroll.stop();
                                      cx.notify();
                                    });
                                  });
                            });
    // Out of the flow and of zero size, the canvas takes no room beside the list and covers none
    // of it. Its handlers belong to the window, so they don't depend on its size.
    listening.style().position = Position::Absolute;
    listening.style().size = {Length(relative(0)), Length(relative(0))};
    return placed_over(div())
        .child(std::move(labelled))
        .child(Scrollbar(m.picks).axis(ScrollbarAxis::Vertical).show(ScrollbarShowMode::Always))
        .child(std::move(listening));
  }

  // Handles a move of the pointer during a drag: extends the pick to the row there and sets the
  // auto-scroll for the new position.
  static void drag_to(ScrollingModel& m, Point<Pixels> position, Context<ScrollingModel>& cx) {
    if (!m.dragging)
      return;
    const std::size_t row = m.pick_row_at(position.y.value());
    // Compared before `head` is overwritten; afterwards the two would be equal every time.
    const bool moved = m.head != row;
    m.head = row;
    // Stored before the auto-scroll is set, so that a tick finds this move's position.
    m.auto_scroll.pointer = position;
    // Done even when the row is the same: past an edge the row is clamped, yet the pointer's
    // distance from the list, and so the delta, may still change.
    m.auto_scroll.set(AutoScroll::compute_delta(m.picks.bounds(), position.y), cx, &auto_scroll_tick);
    if (moved)
      cx.notify();
  }
};

}  // namespace

// Formats a number counted from 1 with commas between thousands; callers holding an index add 1
// first.
std::string row_label(std::size_t number) {
  std::string digits = fmt::format("{}", number);
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits left are a multiple of three: in "12345" that is before the
    // "3", giving "12,345". The check on `i` keeps "100000" from starting with a comma.
    if (i != 0 && (digits.size() - i) % 3 == 0)
      out.push_back(',');
    out.push_back(digits[i]);
  }
  return "Row " + out;
}

AnyView make_scrolling_view(App& app) {
  // The model is made first because the view is built around its entity and has no state of its
  // own.
  Entity<ScrollingModel> model = app.new_entity<ScrollingModel>([](Context<ScrollingModel>&) {
    ScrollingModel m;
    // All rows have the same size, with the height `rows_in_view` divides by. The vector is const,
    // as it is shared with the list.
    m.row_sizes = std::make_shared<const std::vector<Size<Pixels>>>(k_virtual_rows,
                                                                    Size<Pixels>{px(k_list_width), px(k_row)});
    return m;
  });
  return AnyView(
      app.new_entity<ScrollingView>([&](Context<ScrollingView>&) { return ScrollingView{std::move(model)}; }));
}

// Offsets are read from the handles at the time of the call, while `shown_rows` comes from the
// range recorded during the last draw of the list, so the two can differ after a scroll that
// hasn't been drawn.
std::optional<ScrollingSnapshot> scrolling_snapshot(App& app, const AnyView& root) {
  std::optional<Entity<ScrollingView>> view = root.entity().downcast<ScrollingView>();
  if (!view)
    return std::nullopt;
  const ScrollingModel& m = view->read(app).model.read(app);
  ScrollingSnapshot snapshot;
  snapshot.page_scrolled = scrolled(m.page.offset().y);
  snapshot.table_scrolled = scrolled(m.table.offset().x);
  // Turned into row numbers from 1 with both ends included, so `end` is used as it stands. An
  // empty range is reported as none.
  if (m.shown && !m.shown->empty())
    snapshot.shown_rows = std::pair(m.shown->start + 1, m.shown->end);
  // Here both ends gain 1, because `picked` already includes its last row.
  if (std::optional<std::pair<std::size_t, std::size_t>> picked = m.picked())
    snapshot.picked = std::pair(picked->first + 1, picked->second + 1);
  snapshot.picks_scrolled = scrolled(m.picks.offset().y);
  return snapshot;
}

}  // namespace fendrel_base::gallery
