// How the terminals page draws itself each frame: the sidebar with the
// new-terminal button and one row per terminal, the canvas with the active
// tab's panes side by side (or the empty state), and the divider between
// them; and the page root's handlers of the terminal actions and the
// divider drag.
#include <cstdint>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "base/text.h"
#include "desktop/commands/actions.h"
#include "desktop/palette/palette.h"
#include "desktop/shell/view_parts.h"
#include "desktop/terminal/terminals.h"
#include "fendrel/elements/canvas.h"
#include "fendrel/window/window.h"
#include "fendrel_base/scrollbar/scrollbar.h"
#include "fendrel_component/tooltip/tooltip.h"
#include "tavrolith_ui/components/controls.h"
#include "tavrolith_ui/components/copy_button.h"
#include "tavrolith_ui/components/join.h"
#include "tavrolith_ui/components/rim.h"
#include "tavrolith_ui/soft/soft.h"
#include "tavrolith_ui/theme/palette.h"

namespace desktop::terminal {

namespace {

namespace kit = tavrolith_ui::components;
using fendrel::AbsoluteLength;
using fendrel::DefiniteLength;
using fendrel::Div;
using fendrel::ElementId;
using fendrel::Length;
using fendrel::px;
using fendrel::relative;
using fendrel::SharedString;
using kit::Button;
using kit::Symbol;
using tavrolith_ui::theme::Palette;
using Cx = Terminals::Cx;

// The chords the page's texts name: the shell's new-terminal key and its
// split key.
constexpr const char* k_new_terminal_chord = "ctrl-shift-`";
// Only shown in the split button's tooltip; no key is bound to an action in this page's drawing
// code.
constexpr const char* k_split_chord = "ctrl-shift-5";
// Sets both the row's height and the offset of the lower concave corner, so the corner stays at
// the row's bottom edge when the height changes.
constexpr float k_row_height = 42;
// The radius of the row's rounding and the side of the concave corners; one value for both keeps
// the curves alike.
constexpr float k_corner = 10;

// Without a palette global this falls back to a fixed theme, so the page's own colours are defined
// either way.
Palette page_palette(const fendrel::App& app) {
  if (app.has_global<Palette>())
    return app.global<Palette>();
  return Palette::for_theme(tavrolith_ui::theme::ThemeChoice::Tavrolith, true);
}

// Joins head and number: "terminal-row-" and 7 give "terminal-row-7". Callers pass the terminal's
// id, not its position, so an element keeps its identity when a row above it is closed and the
// positions shift.
ElementId page_element(std::string_view head, std::uint64_t id) {
  return ElementId::name(SharedString(fmt::format("{}{}", head, id)));
}

// Leaves the cross-axis alignment unset, whereas `page_row` centres it; callers that need another
// alignment set it on the result.
Div page_column() {
  Div made = fendrel::div();
  made.style().display = fendrel::Display::Flex;
  made.style().flex_direction = fendrel::FlexDirection::Column;
  return made;
}

Div page_row() {
  Div made = fendrel::div();
  made.style().display = fendrel::Display::Flex;
  made.style().flex_direction = fendrel::FlexDirection::Row;
  made.style().align_items = fendrel::AlignItems::Center;
  return made;
}

// A button's content row aligned to its start.
fendrel::StyleRefinement start_content() {
  fendrel::StyleRefinement content;
  content.justify_content = fendrel::AlignContent::FlexStart;
  return content;
}

// A zero basis with equal grow factors shares the space evenly whatever the content: three
// siblings in 900 px get 300 px each. Callers also set the minimum size along the main axis to 0,
// since a flex item otherwise will not shrink below its content.
void page_grow(fendrel::StyleRefinement& s) {
  s.flex_grow = 1.0f;
  s.flex_shrink = 1.0f;
  s.flex_basis = Length(px(0));
}

// A 10 × 10 concave corner at the right edge of the active row, `top` from
// the row's top.
Div row_corner(std::uint8_t corner, float top, fendrel::Hsla color) {
  Div holder = fendrel::div();
  fendrel::StyleRefinement& s = holder.style();
  // Absolute, so the corner takes no room in the layout; the offsets count from the wrapper in
  // `row`, which is positioned Relative for this.
  s.position = fendrel::Position::Absolute;
  s.inset.right = Length(px(0));
  s.inset.top = Length(px(top));
  s.size = fendrel::SizeRefinement<Length>{Length(px(k_corner)), Length(px(k_corner))};
  return std::move(holder).child(kit::concave_corner(corner, color));
}

// The root's handler of action A: `step` in an update of the page.
template <class A>
auto page_step(Cx& cx, void (Terminals::*step)(fendrel::Window&, Cx&)) {
  // The handler holds the page weakly and so does not prolong its life. Once the page is gone
  // `upgrade` yields nothing and the action has no effect.
  return [weak = cx.weak_entity(), step](const A&, fendrel::Window& window, fendrel::App& app) {
    if (std::optional<fendrel::Entity<Terminals>> self = weak.upgrade())
      app.update_entity(*self, [&](Terminals& page, Cx& cx) { (page.*step)(window, cx); });
  };
}

// A running shell is reported first, whatever the code holds. An ended shell can lack a code, as
// when a signal killed it, and then the text is the bare "Exited".
std::string status_text(const view::Status& status) {
  if (status.running)
    return "Running";
  if (status.exit_code)
    return fmt::format("Exited with code {}", *status.exit_code);
  return "Exited";
}

}  // namespace

// Builds the sidebar row of pane `i` in group `g`; both must be in range, which the loops in
// `render` ensure. The indices serve only to read the view now. The click handlers capture the
// terminal's id instead, because the groups may have changed by the time a click arrives.
fendrel::AnyElement Terminals::row(std::size_t g, std::size_t i, bool active_row, fendrel::Window&, Cx& cx) {
  fendrel::App& app = cx.app();
  const view::TerminalView& terminal = groups[g].panes[i].view.read(app);
  const std::uint64_t id = terminal.id();
  const std::string title = fmt::format("{} {}", session::shell().name, id);
  const std::string status = status_text(terminal.status());
  // The path's bytes shown as text, invalid UTF-8 replaced.
  const std::string cwd = base::unicode::lossy(terminal.cwd().native());
  const Palette base = page_palette(app);
  // The active row is filled with the canvas colour and takes the plain palette; the others lie on
  // the sidebar and take the variant for the outer surface.
  const Palette palette = active_row ? base : base.on_outer();

  // 3. The wrapper; the active row reaches the sidebar's right edge and
  // curves into the canvas above and below it.
  Div wrapper = fendrel::div();
  {
    fendrel::StyleRefinement& s = wrapper.style();
    s.position = fendrel::Position::Relative;
    s.padding.left = DefiniteLength(px(6));
    s.padding.bottom = DefiniteLength(px(6));
    s.padding.right = DefiniteLength(px(active_row ? 0 : 6));
    s.flex_shrink = 0.0f;
  }
  // The wrapper has no top padding, so its top is the row's top. The upper corner covers -10 to 0
  // and the lower one 42 to 52. The wrapper is 42 + 6 = 48 px high, so the lower corner reaches 4
  // px into whatever follows; clipping the wrapper would cut both off.
  if (active_row)
    wrapper = auto(std::move(wrapper))
                  .child(row_corner(3, -k_corner, base.center))
                  .child(row_corner(1, k_row_height, base.center));

  // 4. The row.
  Div row = page_row();
  {
    fendrel::StyleRefinement& s = row.style();
    s.position = fendrel::Position::Relative;
    s.size.height = Length(px(k_row_height));
    s.padding.right = DefiniteLength(px(6));
    const AbsoluteLength round(px(k_corner));
    // Square on the active row, because a rounded right side would open a gap where the row meets
    // the canvas.
    const AbsoluteLength right(px(active_row ? 0 : k_corner));
    s.corner_radii = fendrel::CornersRefinement<AbsoluteLength>{round, right, right, round};
    if (active_row)
      s.background = fendrel::Fill(base.center);
  }
  // The join is given the app and not `base`, so the fallback palette cannot reach it; without a
  // palette global the row goes without its join. With all insets at 0 it covers the row without
  // moving the content, and as the first child it lies beneath the buttons.
  if (active_row && app.has_global<Palette>()) {
    auto join = kit::panel_join(1, app);
    join.style().position = fendrel::Position::Absolute;
    join.style().inset = fendrel::EdgesRefinement<Length>::all(Length(px(0)));
    row = auto(std::move(row)).child(std::move(join));
  }

  // 5.1 The main button: the title over the status line.
  Div title_line = fendrel::div().truncate();
  // Full width with a zero minimum lets a long title be cut short instead of widening the row and
  // pushing the split and close buttons out.
  title_line.style().size.width = Length(relative(1));
  title_line.style().min_size.width = Length(px(0));
  title_line = auto(std::move(title_line)).child(SharedString(title));
  Div status_line = fendrel::div().truncate();
  status_line.style().text.font_size = AbsoluteLength(px(10));
  // An ended shell's status takes the error colour of the page's start
  // failure line, whichever surface the row stands on.
  status_line.style().text.color = terminal.status().running ? palette.muted : base.danger;
  Div content = page_column();
  content.style().align_items = fendrel::AlignItems::FlexStart;
  content.style().size.width = Length(relative(1));
  content.style().min_size.width = Length(px(0));
  content = auto(std::move(content))
                .child(std::move(title_line))
                .child(std::move(status_line).child(SharedString(status)).id(page_element("terminal-status-", id)));
  // The label joins both lines into one spoken text, such as "zsh 3, Exited with code 1" for shell
  // "zsh", id 3 and code 1. The tooltip is the one place in the row that shows the working
  // directory.
  Button main = Button(page_element("terminal-tab-", id))
                    .ghost()
                    .content_style(start_content())
                    .child(std::move(content))
                    .accessibility_label(SharedString(fmt::format("{}, {}", title, status)))
                    .tooltip(SharedString(fmt::format("{}\n{}", title, cwd)))
                    .on_click(cx.listener<fendrel::ClickEvent>(
                        [id](Terminals& page, const fendrel::ClickEvent&, fendrel::Window& window, Cx& cx) {
                          page.activate(id, window, cx);
                        }));
  {
    fendrel::StyleRefinement& s = main.style();
    page_grow(s);
    s.min_size.width = Length(px(0));
    s.size.height = Length(relative(1));
    s.padding.left = s.padding.right = DefiniteLength(px(10));
    s.text.color = palette.text;
  }

  // 5.2 The split and close buttons, shown while the row is hovered.
  const auto action = [&](const char* head, const char* label, Symbol symbol) {
    Button button = kit::icon_button(page_element(head, id), label, symbol);
    button.style().size = fendrel::SizeRefinement<Length>{Length(px(28)), Length(px(28))};
    button.style().flex_shrink = 0.0f;
    return active_row ? std::move(button) : kit::outer_button::on_outer(std::move(button), app);
  };
  Button split_button = action("terminal-split-", "Split terminal", Symbol::Split);
  split_button = auto(std::move(split_button))
                     .tooltip(SharedString(fmt::format("Split terminal \u00b7 {}", palette::key_hint(k_split_chord))))
                     .on_click(cx.listener<fendrel::ClickEvent>(
                         [id](Terminals& page, const fendrel::ClickEvent&, fendrel::Window& window, Cx& cx) {
                           page.split_terminal(id, window, cx);
                         }));
  Button close_button = action("terminal-close-", "Close terminal", Symbol::Close);
  close_button = auto(std::move(close_button))
                     .on_click(cx.listener<fendrel::ClickEvent>(
                         [id](Terminals& page, const fendrel::ClickEvent&, fendrel::Window& window, Cx& cx) {
                           page.close_terminal(id, window, cx);
                         }));
  Div actions = page_row();
  // Hidden, not left out: the buttons keep their space, so the title does not reflow when the
  // pointer enters. The group hover makes them visible, and it needs the row to carry the same
  // group name, set below.
  actions.style().visibility = fendrel::Visibility::Hidden;
  actions.style().flex_shrink = 0.0f;
  actions = auto(std::move(actions))
                .child(std::move(split_button))
                .child(std::move(close_button))
                .group_hover("terminal-row", [](fendrel::StyleBuilder b) {
                  return std::move(b).visibility(fendrel::Visibility::Visible);
                });

  row = auto(std::move(row))
            .group("terminal-row")
            .child(std::move(main))
            .child(std::move(actions).id(page_element("terminal-actions-", id)));
  // The active row gets no hover fill, which would replace the canvas colour that makes it run
  // into the canvas.
  if (!active_row)
    row = auto(std::move(row)).hover([color = palette.hover](fendrel::StyleBuilder b) {
      return std::move(b).background(fendrel::Fill(color));
    });
  return fendrel::into_any_element(std::move(wrapper).child(std::move(row).id(page_element("terminal-row-", id))));
}

// Builds the whole tree anew from the page's current state. The order of the root's children
// matters: sidebar, then canvas, which gives their places from left to right, then the divider.
fendrel::Stateful<Div> Terminals::render(fendrel::Window& window, Cx& cx) {
  fendrel::App& app = cx.app();
  const Palette base = page_palette(app);
  const Palette outer = base.on_outer();
  // The views of the active tab's panes. An `active` past the end is clamped to the last group, so
  // 3 with three groups shows group 2; the check for empty groups keeps `size() - 1` from wrapping
  // round.
  std::vector<fendrel::Entity<view::TerminalView>> shown;
  if (!groups.empty())
    for (const Pane& pane : groups[std::min(active, groups.size() - 1)].panes)
      shown.push_back(pane.view);
  const bool split_tab = shown.size() >= 2;

  // The page root.
  Div root = fendrel::div();
  {
    fendrel::StyleRefinement& s = root.style();
    s.size = fendrel::SizeRefinement<Length>{Length(relative(1)), Length(relative(1))};
    s.min_size.width = Length(px(0));
    s.overflow.x = fendrel::Overflow::Hidden;
    s.overflow.y = fendrel::Overflow::Hidden;
    s.display = fendrel::Display::Flex;
    s.flex_direction = fendrel::FlexDirection::Row;
    s.position = fendrel::Position::Relative;
  }
  // Set only while the tab has two or more panes, so key bindings scoped to this context do not
  // match in a tab with a single pane.
  if (split_tab)
    root = auto(std::move(root)).key_context(fendrel::KeyContext::parse("TerminalSplit"));
  // The three actions arrive while focus is on the page or inside it, and each runs its method
  // through `page_step`. The drag handler is handed the `sidebar_width` member, the same value
  // that sizes the sidebar and is passed to the divider below.
  root = auto(std::move(root))
             .track_focus(focus_handle)
             .on_action<commands::SplitTerminal>(page_step<commands::SplitTerminal>(cx, &Terminals::split))
             .on_action<commands::FocusNextTerminal>(page_step<commands::FocusNextTerminal>(cx, &Terminals::focus_next))
             .on_action<commands::FocusPreviousTerminal>(
                 page_step<commands::FocusPreviousTerminal>(cx, &Terminals::focus_previous))
             .on_drag_move<kit::SidebarDivider>(shell::sidebar_drag(cx, &Terminals::sidebar_width));

  // The sidebar.
  if (sidebar) {
    Div side = page_column();
    {
      fendrel::StyleRefinement& s = side.style();
      s.size.width = Length(px(sidebar_width));
      s.size.height = Length(relative(1));
      // The sidebar keeps its set width, so in a narrow window it is the canvas that gives way.
      s.flex_shrink = 0.0f;
      s.background = fendrel::Fill(outer.outer);
    }
    Button add = Button(ElementId(SharedString::from_static("new-terminal")))
                     .ghost()
                     .content_style(start_content())
                     .icon(kit::icon(Symbol::Plus))
                     .label("New terminal")
                     .accessibility_label(SharedString::from_static("New terminal"))
                     .tooltip(SharedString(fmt::format("New terminal \u00b7 {}", palette::key_hint(k_new_terminal_chord))))
                     .on_click(cx.listener<fendrel::ClickEvent>(
                         [](Terminals& page, const fendrel::ClickEvent&, fendrel::Window& window, Cx& cx) {
                           page.new_terminal(window, cx);
                         }));
    add.style().size = fendrel::SizeRefinement<Length>{Length(relative(1)), Length(px(40))};
    add = kit::outer_button::on_well(std::move(add), app);
    Div header = fendrel::div();
    header.style().padding.left = header.style().padding.right = DefiniteLength(px(6));
    header.style().flex_shrink = 0.0f;
    header = auto(std::move(header)).child(std::move(add));

    Div list = page_column();
    {
      fendrel::StyleRefinement& s = list.style();
      s.size = fendrel::SizeRefinement<Length>{Length(relative(1)), Length(relative(1))};
      s.padding.top = DefiniteLength(px(6));
      s.overflow.y = fendrel::Overflow::Scroll;
    }
    // One entry per tab, holding a row for each of its panes. A row counts as active only if its
    // group is the active one and its pane is that group's focused one, so at most one row in the
    // list is active.
    for (std::size_t g = 0; g < groups.size(); ++g) {
      Div entry = page_column();
      entry.style().position = fendrel::Position::Relative;
      entry.style().flex_shrink = 0.0f;
      for (std::size_t i = 0; i < groups[g].panes.size(); ++i)
        entry = auto(std::move(entry)).child(row(g, i, g == active && i == groups[g].focused, window, cx));
      // A split tab gets a thin bar that ties its rows together, drawn in the 6 px left padding of
      // the wrappers, from 2 to 4 px. The bottom inset of 14 is the top's 8 plus the last
      // wrapper's 6 px padding, so the bar stops equally far from the first and last row's edges:
      // two rows make 96 px, and the bar runs from 8 to 82.
      if (groups[g].panes.size() >= 2) {
        Div bracket = fendrel::div();
        fendrel::StyleRefinement& s = bracket.style();
        s.position = fendrel::Position::Absolute;
        s.inset.left = Length(px(2));
        s.inset.top = Length(px(8));
        s.inset.bottom = Length(px(14));
        s.size.width = Length(px(2));
        s.corner_radii = fendrel::CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(9999)));
        // Halves whatever alpha the colour already has, so 0.8 becomes 0.4 and a translucent theme
        // colour is not made stronger.
        s.background = fendrel::Fill(outer.muted.with_alpha(outer.muted.a * 0.5f));
        entry = auto(std::move(entry)).child(std::move(bracket));
      }
      list = auto(std::move(list)).child(std::move(entry));
    }
    // Gives the list a bounded height: it takes what the header leaves and, with a zero minimum,
    // does not grow with its rows. Without that bound a long list would stretch the column and
    // have nothing to scroll.
    Div area = page_column();
    {
      fendrel::StyleRefinement& s = area.style();
      s.position = fendrel::Position::Relative;
      page_grow(s);
      s.min_size.height = Length(px(0));
    }
    // The list, its soft edges and the scrollbar share the one `scroll` handle, so they follow the
    // same offset; a separate handle for one of them would put it out of step.
    area = auto(std::move(area))
               .child(tavrolith_ui::soft::soft_edges(
                   std::move(list).track_scroll(scroll).id(ElementId(SharedString::from_static("terminal-list"))),
                   scroll, outer.outer));
    // An empty list has nothing to scroll: no bar.
    if (!groups.empty())
      area = auto(std::move(area))
                 .child(fendrel_base::scrollbar::Scrollbar(scroll).axis(fendrel_base::scrollbar::ScrollbarAxis::Vertical));
    root = auto(std::move(root))
               .child(std::move(side)
                          .child(std::move(header))
                          .child(std::move(area))
                          .id(ElementId(SharedString::from_static("sidebar"))));
  }

  // The canvas.
  Div canvas = page_column();
  {
    fendrel::StyleRefinement& s = canvas.style();
    // The canvas takes all the width beside the sidebar, and the zero minimum lets it become
    // narrower than the content of its panes.
    page_grow(s);
    s.min_size.width = Length(px(0));
    s.size.height = Length(relative(1));
    s.background = fendrel::Fill(base.center);
    s.corner_radii.top_left = AbsoluteLength(px(12));
    s.corner_radii.top_right = AbsoluteLength(px(12));
    s.border_widths = fendrel::EdgesRefinement<AbsoluteLength>::all(AbsoluteLength(px(2)));
    s.overflow.x = fendrel::Overflow::Hidden;
    s.overflow.y = fendrel::Overflow::Hidden;
  }
  // The line stands above the panes or the empty state and does not replace them, so open
  // terminals stay usable while an error is set.
  if (error) {
    Div line = fendrel::div();
    fendrel::StyleRefinement& s = line.style();
    s.padding.left = s.padding.right = DefiniteLength(px(16));
    s.padding.top = DefiniteLength(px(10));
    s.flex_shrink = 0.0f;
    s.text.font_size = AbsoluteLength(px(12));
    s.text.color = base.danger;
    canvas = auto(std::move(canvas))
                 .child(std::move(line).child(SharedString(*error)).id(ElementId(SharedString::from_static("terminal-error"))));
  }
  if (!shown.empty()) {
    Div panes = page_row();
    // Overrides the centring of `page_row`, so the cells fill the full height of the canvas.
    panes.style().align_items = fendrel::AlignItems::Stretch;
    page_grow(panes.style());
    panes.style().min_size.height = Length(px(0));
    panes.style().size.width = Length(relative(1));
    for (std::size_t i = 0; i < shown.size(); ++i) {
      Div cell = fendrel::div();
      fendrel::StyleRefinement& s = cell.style();
      s.position = fendrel::Position::Relative;
      // Equal grow factors and zero bases give the panes equal widths, whatever their grids hold:
      // two panes in 800 px get 400 px each.
      page_grow(s);
      s.min_size.width = Length(px(0));
      s.size.height = Length(relative(1));
      s.display = fendrel::Display::Flex;
      cell = auto(std::move(cell)).child(fendrel::AnyView(shown[i]));
      // The line belongs to the cell on its right, so n panes have n - 1 lines. It is absolute and
      // takes no width from the grid, and it is added after the view so as to lie over it.
      if (i > 0) {
        Div separator = fendrel::div();
        fendrel::StyleRefinement& line = separator.style();
        line.position = fendrel::Position::Absolute;
        line.inset.left = Length(px(0));
        line.inset.top = Length(px(0));
        line.inset.bottom = Length(px(0));
        line.size.width = Length(px(1));
        line.background = fendrel::Fill(base.divider);
        cell = auto(std::move(cell)).child(std::move(separator));
      }
      panes = auto(std::move(panes)).child(std::move(cell));
    }
    canvas = auto(std::move(canvas)).child(std::move(panes));
  } else {
    // Does the same as the sidebar's button, and is the only one on the page while the sidebar is
    // hidden.
    Button start = kit::primary_button("start-terminal", "New terminal")
                       .icon(kit::icon(Symbol::SquareTerminal))
                       .on_click(cx.listener<fendrel::ClickEvent>(
                           [](Terminals& page, const fendrel::ClickEvent&, fendrel::Window& window, Cx& cx) {
                             page.new_terminal(window, cx);
                           }));
    Div state = page_column();
    state.style().align_items = fendrel::AlignItems::Center;
    state.style().max_size.width = Length(px(440));
    state.style().gap = fendrel::SizeRefinement<DefiniteLength>{DefiniteLength(px(16)), DefiniteLength(px(16))};
    // The folder's name may hold bytes that are not valid UTF-8, so it is converted before being
    // put into the sentence.
    state = auto(std::move(state))
                .child(shell::empty_tile(Symbol::SquareTerminal, app))
                .child(shell::empty_heading(SharedString::from_static("No open terminals"), app))
                .child(shell::empty_line(
                    SharedString(fmt::format("{} starts in {}.", session::shell().name,
                                             base::unicode::lossy(folder.native()))),
                    app))
                .child(std::move(start))
                .child(kit::keycap(palette::key_cap(k_new_terminal_chord), app));
    // Fills the rest of the canvas and centres the text block. The block's 440 px maximum limits
    // its lines in a wide window; the padding keeps it 32 px from the sides in a narrow one.
    Div centre = fendrel::div();
    {
      fendrel::StyleRefinement& s = centre.style();
      page_grow(s);
      s.min_size.height = Length(px(0));
      s.display = fendrel::Display::Flex;
      s.align_items = fendrel::AlignItems::Center;
      s.justify_content = fendrel::AlignContent::Center;
      s.padding.left = s.padding.right = DefiniteLength(px(32));
    }
    canvas = auto(std::move(canvas))
                 .child(std::move(centre).child(std::move(state).id(ElementId(SharedString::from_static("empty-state")))));
  }
  // Added after the content, so the notches lie over the panes or the empty state.
  canvas = auto(std::move(canvas)).child(kit::panel_notches(app));
  root = auto(std::move(root)).child(std::move(canvas).id(ElementId(SharedString::from_static("workspace-canvas"))));

  // The source of the drag that the root's handler follows. It is added after both columns so as
  // to lie over them, and left out with the sidebar, when there is no width to drag.
  if (sidebar)
    root = auto(std::move(root))
               .child(kit::column_divider<kit::SidebarDivider>("terminal-sidebar-divider", sidebar_width, app));
  return std::move(root).id(ElementId(SharedString::from_static("terminal-page")));
}

}  // namespace desktop::terminal
