// The title bar: the brand and the sidebar switch, the tab strip with a tab
// per project (its work mark, close button, context menu and drag), the
// project menu's trigger, the stretch that moves the window, and the
// working-threads button; also the tab's context menu and drag chip.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "desktop/ai/status.h"
#include "desktop/ai/threads/drag.h"
#include "desktop/commands/shortcuts.h"
#include "desktop/shell/desktop.h"
#include "desktop/shell/project_bar/project_bar.h"
#include "desktop/shell/view_parts.h"
#include "desktop/view_style/view_style.h"
#include "fendrel/elements/anchored.h"
#include "fendrel/elements/img.h"
#include "fendrel/window/window.h"
#include "fendrel_component/popover/popover.h"
#include "fendrel_component/styled/theme_styled.h"
#include "fendrel_component/title_bar/title_bar.h"
#include "tavrolith_ui/components/controls.h"
#include "tavrolith_ui/components/copy_button.h"
#include "tavrolith_ui/components/join.h"
#include "tavrolith_ui/components/rim.h"
#include "tavrolith_ui/soft/soft.h"

namespace desktop::shell {

using namespace commands;
using namespace fendrel;
namespace kit = tavrolith_ui::components;
using tavrolith_ui::theme::Palette;

namespace project_bar {

// An app without a Palette global gets the default one, so drawing works before a theme is set.
// The outer palette is derived from the window's, hence after it.
Palettes palettes(const App& app) {
  Palettes out;
  if (app.has_global<Palette>())
    out.window = app.global<Palette>();
  out.outer = out.window.on_outer();
  return out;
}

// A size of 0 keeps the font size inherited from the parent, as two_lines wants for its first
// line. The zero minimum width lets the line become narrower than its text, without which it would
// not be cut.
Div one_line(std::string text, float size, Hsla color) {
  Div line = div();
  line.style().min_size.width = Length(px(0));
  if (size > 0)
    line.style().text.font_size = AbsoluteLength(px(size));
  line.style().text.color = color;
  return std::move(line).truncate().child(SharedString(std::move(text)));
}

// With a zero basis and growth the column takes the room its neighbours leave, whatever its text
// measures. A long path is therefore cut with its line and does not widen the row.
Div two_lines(std::string first, std::string second, float second_size, const Palettes& p) {
  Div column = div();
  view_style::column(column.style());
  column.style().flex_grow = 1.0f;
  column.style().flex_basis = Length(px(0));
  column.style().min_size.width = Length(px(0));
  view_style::gap(column.style(), 2);
  return std::move(column)
      .child(one_line(std::move(first), 0, p.window.text))
      .child(one_line(std::move(second), second_size, p.window.muted));
}

// The row fills its button, so a growing column inside has a definite width to be cut to, and the
// items after that column end up at the right edge.
Div menu_row() {
  Div content = div();
  view_style::row(content.style());
  content.style().align_items = AlignItems::Center;
  view_style::gap(content.style(), 10);
  content.style().size.width = Length(relative(1));
  content.style().min_size.width = Length(px(0));
  return content;
}

// Asked by both menu_popover and the tab's context menu, so the two kinds of menu get their border
// under the same condition.
bool bordered_popovers(const App& app) {
  return tavrolith_ui::soft::floating_kind(app) == tavrolith_ui::soft::FloatingKind::Raised;
}

// The row gives up 102 px to the window's controls: a 1000 px window leaves 898. Below 102 the
// result is 0 and not negative. The finite test is needed for NaN, which would pass the comparison
// and come out as the width.
float row_width(float window_width) {
  constexpr float k_controls = 102;
  if (!std::isfinite(window_width) || window_width < k_controls)
    return 0;
  return window_width - k_controls;
}

// The common frame of the project menu and the working list. The desktop owns the open flag and
// passes it in on each draw; the content is one of its methods, called when the popover builds its
// inside.
fendrel_component::popover::Popover menu_popover(const char* id, fendrel_component::button::Button trigger, bool open,
                                                 WeakEntity<Desktop> desktop, MenuContent content, const App& app) {
  fendrel_component::popover::Popover popover =
      fendrel_component::popover::Popover(ElementId(SharedString::from_static(id)))
          .trigger(std::move(trigger))
          .open(open)
          .content_builder([desktop, content](fendrel_base::popover::PopoverState&, Window& window,
                                              Context<fendrel_base::popover::PopoverState>& pcx) {
            // A popover that outlives its desktop shows an empty element instead of calling into
            // an object that is gone.
            std::optional<Entity<Desktop>> self = desktop.upgrade();
            if (!self)
              return into_any_element(div());
            return pcx.app().update_entity(*self, [&](Desktop& d, Context<Desktop>& dcx) {
              // Running inside update_entity gives the content method the desktop and the
              // desktop's own context, so the listeners it makes belong to the desktop and not to
              // the popover's state.
              return (d.*content)(window, dcx);
            });
          });
  popover.style().size.width = Length(px(376));
  popover.style().padding = EdgesRefinement<DefiniteLength>::all(DefiniteLength(px(6)));
  popover = tavrolith_ui::soft::floating(std::move(popover), 12, app);
  // Set after soft::floating, so these values stand over the ones it chose: the shadow is emptied
  // and a 1 px border marks the edge in its place.
  if (bordered_popovers(app)) {
    popover.style().box_shadow = std::vector<BoxShadow>{};
    popover.style().border_widths = EdgesRefinement<AbsoluteLength>::all(AbsoluteLength(px(1)));
    popover.style().border_color = palettes(app).window.border;
  }
  return popover;
}

// A left press that goes on to the title bar moves the window. Stopping it here keeps a press on a
// button or a tab from doing so; presses of other buttons pass through.
Div stop_left_presses(Div wrapper) {
  return std::move(wrapper).on_mouse_down(MouseButton::Left, [](const MouseDownEvent&, Window&, App& app) {
    app.set_propagate_event(false);
  });
}

// The ranks run from most to least urgent. The order of the counts in summary_state and of the
// slots in Desktop::title_bar must match this switch, or a mark would show another state than the
// one counted. Ranks of 4 and above give Stopped.
ai::RunState rank_state(std::uint32_t rank) {
  switch (rank) {
    case 0:
      return ai::RunState::Waiting;
    case 1:
      return ai::RunState::Failed;
    case 2:
      return ai::RunState::Working;
    case 3:
      return ai::RunState::Completed;
    default:
      return ai::RunState::Stopped;
  }
}

// The most urgent state wins, however many threads are in another: 1 failed and 4 running give
// Failed. With every count at zero there is no state, and title_tab then draws no mark.
std::optional<ai::RunState> summary_state(const ai::WorkSummary& summary) {
  const std::uint32_t counts[] = {summary.waiting, summary.failed_unseen, summary.running, summary.completed_unseen,
                                  summary.stopped_unseen};
  // The position in the array is the rank, so the bound of 5 has to grow together with the array
  // and with rank_state.
  for (std::uint32_t rank = 0; rank < 5; ++rank) {
    if (counts[rank] > 0)
      return rank_state(rank);
  }
  return std::nullopt;
}

}  // namespace project_bar

namespace {

using TitleCx = Context<Desktop>;

// The active tab is 38 px high and stands on the bar's bottom edge, so 6 px of the bar stay clear
// above it.
constexpr float k_title_height = 44;
constexpr float k_tab_width = 184;
// Room at both ends of the strip. The first tab starts after it, and the active tab's outer
// corner, 10 px wide, fits into it.
constexpr float k_strip_padding = 10;
constexpr float k_tab_gap = 6;
// The distance from one tab's start to the next, 190 px: with whole tabs, tab i starts at 10 + 190
// * i. The scroll arithmetic counts on the strip's gap being k_tab_gap.
constexpr float k_tab_pitch = k_tab_width + k_tab_gap;
// What the active tab keeps at the least: its padding, the folder icon, a
// letter and its close button.
constexpr float k_least_tab_width = 64;

// The active tab's width in a strip `strip_width` wide (0 before its first
// layout): a whole tab, or, where the strip is narrower than one (a narrow
// window at a large zoom), the strip's room inside its padding, so that the
// active tab is drawn whole, its name cut with an ellipsis and its close
// button in view.
float active_tab_width(float strip_width) {
  // Written as a negation so that NaN also counts as not yet laid out.
  if (!(strip_width > 0))
    return k_tab_width;
  // A strip 300 px wide gives the whole 184, one of 150 gives 130, and one of 60 gives 64, the
  // least, where 40 would be left.
  return std::clamp(strip_width - 2 * k_strip_padding, k_least_tab_width, k_tab_width);
}

kit::Icon title_icon(kit::Symbol symbol, float size) {
  kit::Icon out = kit::icon(symbol);
  view_style::width(out.style(), size);
  view_style::height(out.style(), size);
  out.style().flex_shrink = 0.0f;
  return out;
}

// The spacer takes the spare width of its row and keeps at least min_width when there is none.
Div title_spacer(float min_width) {
  Div spacer = div();
  spacer.style().flex_grow = 1.0f;
  spacer.style().min_size.width = Length(px(min_width));
  return spacer;
}

// The holder for the bar's buttons: it does not shrink with the row, and a left press on its
// button does not start moving the window.
Div title_wrapper() {
  Div wrapper = div();
  wrapper.style().flex_shrink = 0.0f;
  view_style::row(wrapper.style());
  return project_bar::stop_left_presses(std::move(wrapper));
}

// The brand image, the word while the window is wide enough, and the
// sidebar switch.
Div title_brand(float sidebar_width, float window_width, const project_bar::Palettes& p, const App& app,
                const Entity<Desktop>& self) {
  Div brand = div();
  brand.style().flex_shrink = 0.0f;
  // A minimum and not a width: with a narrow or hidden sidebar the area still holds the logo, the
  // word and the switch. A negative sidebar width counts as 0.
  brand.style().min_size.width = Length(px(std::max(sidebar_width, 0.0f)));
  brand.style().size.height = Length(relative(1));
  view_style::row(brand.style());
  brand.style().align_items = AlignItems::Center;
  view_style::gap(brand.style(), 8);
  view_style::pad(brand.style(), 0, 6, 0, 14);
  brand.style().text.color = p.outer.text;

  Img logo = img(ImageSource(SharedString::from_static("brand/tavrolith-40.png")));
  view_style::width(logo.style(), 20);
  view_style::height(logo.style(), 20);
  logo.style().flex_shrink = 0.0f;
  brand = auto(std::move(brand)).child(std::move(logo));
  if (!(window_width < k_narrow_width)) {
    Div word = div();
    word.style().text.font_family = SharedString::from_static("Cal Sans");
    word.style().text.font_size = AbsoluteLength(px(15));
    word.style().text.white_space = WhiteSpace::Nowrap;
    word.style().flex_shrink = 0.0f;
    brand = auto(std::move(brand)).child(std::move(word).child(SharedString::from_static("Tavrolith")));
  }
  // Pushes the switch to the right end of the brand area, which is the sidebar's edge when the
  // sidebar is wider than the brand.
  brand = auto(std::move(brand)).child(title_spacer(4));

  kit::Button toggle = kit::icon_button("toggle-sidebar", shortcuts::with_hint("Toggle sidebar", "toggle-sidebar", app),
                                        kit::Symbol::PanelLeft);
  // A reader hears the name, and the keys as the press's binding.
  toggle = auto(std::move(toggle)).accessibility_label(SharedString::from_static("Toggle sidebar"));
  if (std::optional<std::string> keys = shortcuts::hint("toggle-sidebar", app))
    toggle = auto(std::move(toggle)).keyboard_shortcut(SharedString(std::move(*keys)));
  toggle = kit::outer_button::on_outer(std::move(toggle), app);
  view_style::height(toggle.style(), 32);
  view_style::width(toggle.style(), 32);
  toggle.style().text.color = p.outer.text;
  toggle = auto(std::move(toggle))
               .on_click(Window::listener_for<ClickEvent>(
                   self, [](Desktop& d, const ClickEvent&, Window& w, TitleCx& dcx) { d.toggle_sidebar(w, dcx); }));
  // The wrapper goes around the switch alone, so a press on the logo or the word still reaches the
  // bar and moves the window.
  brand = auto(std::move(brand)).child(title_wrapper().child(std::move(toggle)));
  return std::move(brand).id(ElementId(SharedString::from_static("title-brand")));
}

// One tab: the folder's button, the work mark, the close button; a right
// press opens its menu, a drag carries it away.
AnyElement title_tab(Desktop& desktop, std::size_t i, float active_width, Window& window, TitleCx& cx) {
  App& app = cx.app();
  const project_bar::Palettes p = project_bar::palettes(app);
  // The index must be below tabs.size(). The path is copied on the next line because the handlers
  // below outlive this reference.
  const projects::Project& tab = desktop.projects.tabs[i];
  const std::filesystem::path path = tab.path;
  const std::optional<std::uint64_t> active_index = desktop.projects.active;
  const bool active = active_index == i;
  // A line stands between two inactive neighbours. With four tabs and tab 2 active, tab 0 gets
  // one; tab 1 does not, as the active tab follows it, and neither does tab 3, the last.
  const bool separator =
      !active && i + 1 < desktop.projects.tabs.size() && (!active_index || *active_index != i + 1);
  const std::string name = shown_name(path);
  const std::string full = shown_path(path);
  // The active tab is painted as part of the page below it and takes the window's colours; the
  // others lie on the outer surface.
  const Palette& ink = active ? p.window : p.outer;

  Div shell = div();
  view_style::row(shell.style());
  shell.style().align_items = AlignItems::Center;
  shell.style().flex_shrink = 0.0f;
  view_style::width(shell.style(), active ? active_width : k_tab_width);
  shell.style().padding.right = DefiniteLength(px(4));
  shell.style().position = Position::Relative;
  // Both kinds take up 38 px: the active tab has 6 px of padding at its foot, the others are 32 px
  // high with a 6 px margin below. Their names therefore stand on one line, and switching tabs
  // moves no text.
  if (active) {
    view_style::height(shell.style(), 38);
    shell.style().padding.bottom = DefiniteLength(px(6));
    view_style::top_radius(shell.style(), 10);
    shell.style().background = Fill(p.window.center);
  } else {
    view_style::height(shell.style(), 32);
    shell.style().margin.bottom = Length(px(6));
    shell.style().corner_radii = CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(10)));
  }
  // A page tab to assistive technology, named by its project and selected
  // while it is the window's tab.
  AriaProperties tab_aria;
  // The name alone can be the same for two projects; the full path in the description tells them
  // apart.
  tab_aria.label = SharedString(name);
  tab_aria.description = SharedString(full);
  tab_aria.selected = active;
  Div tab_element = std::move(shell)
                        .id(ElementId::named_integer(SharedString::from_static("project-tab"), i))
                        .role(A11yRole::Tab)
                        .aria(std::move(tab_aria));
  // The active tab has its own fill, which a hover colour would replace, so the others alone get
  // one.
  if (!active) {
    const Hsla hover = p.outer.hover;
    tab_element = auto(std::move(tab_element)).hover([hover](StyleBuilder b) {
      return std::move(b).background(Fill(hover));
    });
  }
  const WeakEntity<Desktop> weak = cx.weak_entity();
  tab_element = auto(std::move(tab_element))
                    .on_mouse_down(MouseButton::Right,
                                   Window::listener_for<MouseDownEvent>(
                                       cx.entity(), [path](Desktop& d, const MouseDownEvent& event, Window&, TitleCx& dcx) {
                                         // The menu remembers the folder and not the index, since
                                         // tabs can close or move while it is open.
                                         // tab_context_menu looks the tab up again when an item is
                                         // chosen.
                                         d.tab_menu = std::pair{path, event.position};
                                         dcx.notify();
                                       }))
                    .on_drag(TabDrag{path, SharedString(name)},
                             [weak](const TabDrag& payload, Point<Pixels>, Window&, App& app) {
                               // The view returned below holds the payload's entity, and the
                               // desktop keeps a weak handle in drag. So the desktop does not
                               // prolong the payload's life once the drag has let go of it.
                               Entity<TabDrag> dragged =
                                   app.new_entity<TabDrag>([&](Context<TabDrag>&) { return TabDrag(payload); });
                               // With the window's desktop gone the chip still shows.
                               if (std::optional<Entity<Desktop>> self = weak.upgrade())
                                 app.update_entity(*self, [&](Desktop& d, TitleCx&) { d.drag = dragged.downgrade(); });
                               return AnyView(std::move(dragged));
                             });

  if (active) {
    // Two 10 px corner pieces hang outside the tab's foot, one on each side, and curve the page's
    // colour into the bar. Their negative insets are measured from the tab, which is why it is
    // positioned Relative.
    Div left = div();
    left.style().position = Position::Absolute;
    left.style().inset.bottom = Length(px(0));
    left.style().inset.left = Length(px(-10));
    view_style::width(left.style(), 10);
    view_style::height(left.style(), 10);
    Div right = div();
    right.style().position = Position::Absolute;
    right.style().inset.bottom = Length(px(0));
    right.style().inset.right = Length(px(-10));
    view_style::width(right.style(), 10);
    view_style::height(right.style(), 10);
    // This layer covers the whole tab and is added before the corners, the name and the buttons.
    Div join = div();
    join.style().position = Position::Absolute;
    join.style().inset.top = Length(px(0));
    join.style().inset.left = Length(px(0));
    join.style().size.width = Length(relative(1));
    join.style().size.height = Length(relative(1));
    tab_element = auto(std::move(tab_element))
                      .child(std::move(join).child(kit::panel_join(0, app)))
                      .child(std::move(left).child(kit::concave_corner(3, p.window.center)))
                      .child(std::move(right).child(kit::concave_corner(2, p.window.center)));
  } else if (separator) {
    // The line stands in the 6 px gap, from 3 to 4 px past the tab's right edge. Down the tab it
    // leaves 8 px above and 8 below its 16, which centres it in the 32 px.
    Div line = div();
    line.style().position = Position::Absolute;
    line.style().inset.top = Length(px(8));
    line.style().inset.right = Length(px(-4));
    view_style::width(line.style(), 1);
    view_style::height(line.style(), 16);
    // The factor scales the alpha the muted colour already has, so a theme with a fainter colour
    // gets a fainter line too.
    line.style().background = Fill(p.outer.muted.with_alpha(p.outer.muted.a * 0.35f));
    tab_element = auto(std::move(tab_element)).child(std::move(line));
  }

  // The folder's button: the tab's hover is its own, so it paints none.
  const Hsla text = active ? p.window.text : p.outer.muted;
  const Hsla clear = Hsla::transparent_black();
  Div label_row = div();
  view_style::row(label_row.style());
  label_row.style().flex_grow = 1.0f;
  // Both this row and the label inside it need a zero minimum width; with either missing, a long
  // name would push the other buttons out instead of being cut.
  label_row.style().min_size.width = Length(px(0));
  label_row.style().align_items = AlignItems::Center;
  view_style::gap(label_row.style(), 8);
  Div label = div();
  label.style().min_size.width = Length(px(0));
  label_row = auto(std::move(label_row))
                  .child(title_icon(kit::Symbol::Folder, 14))
                  .child(std::move(label).truncate().child(SharedString(name)));
  // The tooltip and the spoken label carry the full path, since the visible name may be cut and
  // may repeat.
  kit::Button select = kit::Button(ElementId::named_integer(SharedString::from_static("select-project"), i))
                           .custom(fendrel_component::button::ButtonCustomVariant{clear, text, clear, clear, false})
                           .tooltip(SharedString(full))
                           .accessibility_label(SharedString("Switch to " + full))
                           .child(std::move(label_row))
                           .on_click(Window::listener_for<ClickEvent>(
                               cx.entity(), [i](Desktop& d, const ClickEvent&, Window& w, TitleCx& dcx) {
                                 d.activate_tab(i, w, dcx);
                               }));
  StyleRefinement& s = select.style();
  // The button takes what the mark and the close button leave. In a whole tab that is 184 - 4 - 24
  // = 156 px, and 132 with a mark; its height is the tab's, so a press above or below the name
  // counts too.
  s.flex_grow = 1.0f;
  s.flex_shrink = 1.0f;
  s.flex_basis = Length(px(0));
  s.min_size.width = Length(px(0));
  s.size.height = Length(relative(1));
  s.padding.left = s.padding.right = DefiniteLength(px(10));
  s.justify_content = AlignContent::FlexStart;
  s.text.color = text;
  tab_element = auto(std::move(tab_element)).child(std::move(select));

  // The work mark, while the project's threads work or wait.
  if (const auto panel = desktop.ais.find(path); panel != desktop.ais.end()) {
    // The lookup does not create a panel: a project that has none in ais simply shows no mark.
    const ai::WorkSummary summary = panel->second.read(app).work_summary();
    if (const std::optional<ai::RunState> state = project_bar::summary_state(summary)) {
      const std::string description = summary.description();
      // The mark's colour follows the most urgent state, while the tooltip and the spoken label
      // give the summary's whole description.
      kit::Button mark =
          kit::Button(ElementId::named_integer(SharedString::from_static("project-work"), i))
              .custom(fendrel_component::button::ButtonCustomVariant{clear, text, ink.hover, ink.hover, false})
              .tooltip(SharedString(description + "\nOpen conversation"))
              .accessibility_label(SharedString(name + ": " + description + ". Open conversation"))
              .child(ai::tab_mark(*state, ink, window, app))
              .on_click(Window::listener_for<ClickEvent>(
                  cx.entity(), [i](Desktop& d, const ClickEvent&, Window& w, TitleCx& dcx) {
                    // The order matters: the tab is made active first, so that the mode and the
                    // panel asked for next are those of this project and not of the one shown
                    // before.
                    d.activate_tab(i, w, dcx);
                    d.set_mode(Mode::Ai, w, dcx);
                    // Without a panel the click ends here, with the tab active and the mode
                    // already switched.
                    std::optional<Entity<ai::Ai>> shown = d.ai(w, dcx);
                    if (!shown)
                      return;
                    shown->update(dcx.app(), [&](ai::Ai& a, Context<ai::Ai>& acx) {
                      // The summary is asked for again because the one drawn may be old by the
                      // time of the click: the thread it named may have finished, and another may
                      // now come first.
                      const ai::WorkSummary now = a.work_summary();
                      if (!now.first)
                        return;
                      // The summary names a thread, while revealing and selecting take its index,
                      // so it is looked up now. A thread that is no longer listed ends the click
                      // quietly.
                      const std::optional<std::size_t> thread = a.thread_index(*now.first);
                      if (!thread)
                        return;
                      a.reveal_thread(*thread, acx);
                      a.select_thread(*thread, w, acx);
                    });
                  }));
      // The same 24 px square as the close button; neither shrinks, so in a narrow tab it is the
      // name that gives up its room.
      view_style::width(mark.style(), 24);
      view_style::height(mark.style(), 24);
      mark.style().flex_shrink = 0.0f;
      tab_element = auto(std::move(tab_element)).child(std::move(mark));
    }
  }

  // The spoken label is the plain name of the project; the hint with the keys goes into the
  // button's own text.
  kit::Button close = kit::icon_button(ElementId::named_integer(SharedString::from_static("close-project"), i),
                                       shortcuts::with_hint("Close project", "close-project", app), kit::Symbol::Close)
                          .icon_size(fendrel_component::styled::ComponentSize::custom(px(12)))
                          .accessibility_label(SharedString("Close " + name))
                          .custom(fendrel_component::button::ButtonCustomVariant{clear, text, ink.hover, ink.hover, false})
                          .on_click(Window::listener_for<ClickEvent>(
                              cx.entity(), [i](Desktop& d, const ClickEvent&, Window& w, TitleCx& dcx) {
                                d.close_tab(i, w, dcx);
                              }));
  view_style::width(close.style(), 24);
  view_style::height(close.style(), 24);
  close.style().flex_shrink = 0.0f;
  tab_element = auto(std::move(tab_element)).child(std::move(close));
  return into_any_element(std::move(tab_element));
}

// A request to bring a tab into view names the tab: it is served here, by
// the tabs' pitch, once the strip's width is known, so that the tab shows
// inside the strip's padding.
void strip_serve_reveal(ScrollHandle handle, float width, std::size_t count, std::optional<std::size_t> active) {
  // A request made before the first layout, when the width is still 0, stays pending and is served
  // in a later draw.
  ScrollHandleState& strip = *handle.state();
  if (!strip.scroll_to_item || !(width > 0))
    return;
  // A request can name a tab that has since closed: index 5 with three tabs becomes 2. The inner
  // test keeps count - 1 from wrapping around when there are none.
  const std::size_t index = std::min(strip.scroll_to_item->first, count == 0 ? 0 : count - 1);
  // Cleared as soon as it is read, so one request scrolls once and does not pull the strip back
  // after the user has scrolled on.
  strip.scroll_to_item.reset();
  // The tab is shown inside the strip's padding, as the first and the last
  // tab stand when the strip is scrolled to its ends: the project menu's
  // button overlaps the padding at the right. A tab wider than the room
  // shows its start, its name.
  // The active tab may be narrower than the others (`active_tab_width`).
  const float narrowed = active ? k_tab_width - active_tab_width(width) : 0;
  // Tabs behind a narrowed active tab start earlier by what it lost. In a strip 150 px wide the
  // active tab is 130, so 54 is taken off; from 204 px up nothing is.
  const float left = k_strip_padding + static_cast<float>(index) * k_tab_pitch - (active && *active < index ? narrowed : 0);
  const float right = left + (active == index ? active_tab_width(width) : k_tab_width);
  // With five tabs in a 500 px strip, tab 4 spans 770 to 954. At offset 0 it passes the right
  // limit of 490, so the offset becomes 500 - 10 - 954 = -464. A tab already inside the limits
  // leaves the offset as it was.
  float offset = handle.offset().x.value();
  if (left + offset < k_strip_padding || right - left > width - 2 * k_strip_padding)
    offset = k_strip_padding - left;
  else if (right + offset > width - k_strip_padding)
    offset = width - k_strip_padding - right;
  // The whole length of the tabs: five of them make 5 * 190 - 6 + 20 = 964 px, less what the
  // active tab gave up. It has to agree with the layout made in title_strip.
  const float content = static_cast<float>(count) * k_tab_pitch - k_tab_gap + 2 * k_strip_padding - narrowed;
  // Offsets run from 0 at the start down to the strip's width less its content, here 500 - 964 =
  // -464. Where the tabs fit, the inner minimum makes both bounds 0, which also keeps the clamp's
  // bounds in order.
  offset = std::clamp(offset, std::min(width - content, 0.0f), 0.0f);
  handle.set_offset(Point<Pixels>{Pixels(offset), handle.offset().y});
}

// The strip of tabs, or "Welcome" without any.
AnyElement title_strip(Desktop& desktop, Window& window, TitleCx& cx) {
  const project_bar::Palettes p = project_bar::palettes(cx.app());
  Div strip = div();
  strip.style().margin.left = Length(px(12));
  view_style::row(strip.style());
  // The tabs stand on the bar's bottom edge, where the active one meets the page.
  strip.style().align_items = AlignItems::FlexEnd;
  strip.style().size.height = Length(relative(1));
  view_style::pad(strip.style(), 0, k_strip_padding, 0, k_strip_padding);
  view_style::gap(strip.style(), k_tab_gap);
  strip.style().min_size.width = Length(px(0));
  // Without this, dragging a tab would also move the window, as the left press would go on to the
  // bar.
  strip = project_bar::stop_left_presses(std::move(strip));
  Div scrolled = std::move(strip).id(ElementId(SharedString::from_static("project-tabs"))).role(A11yRole::TabList);
  // "Welcome" is not measured: the strip's width is the room the tabs
  // have, and the word's own width would narrow the first tab opened after
  // it to its least.
  if (desktop.projects.tabs.empty()) {
    Div welcome = div();
    welcome.style().size.height = Length(relative(1));
    view_style::row(welcome.style());
    welcome.style().align_items = AlignItems::Center;
    view_style::pad(welcome.style(), 0, 12, 0, 12);
    view_style::text(welcome.style(), 12, 400, p.outer.muted);
    welcome.style().flex_shrink = 0.0f;
    return into_any_element(std::move(scrolled).child(std::move(welcome).child(SharedString::from_static("Welcome"))));
  }
  scrolled = auto(std::move(scrolled)).overflow_x_scroll().track_scroll(desktop.tab_scroll);
  const std::size_t count = desktop.projects.tabs.size();
  // As wide as every tab at its whole width, less where the bar has less
  // room: the width measured is then the room itself, never the width of
  // tabs narrowed in an earlier frame, so a strip that had little room
  // grows back with the window.
  const float natural = static_cast<float>(count) * k_tab_pitch - k_tab_gap + 2 * k_strip_padding;
  // Three tabs ask for 3 * 190 - 6 + 20 = 584 px. In a narrower bar the shrinking below reduces
  // that, and the tabs scroll.
  scrolled.style().size.width = Length(px(natural));
  scrolled.style().flex_shrink = 1.0f;
  // This is the width from the last layout, so it lags one draw behind a change and is 0 before
  // the first.
  const float width = desktop.tab_scroll.state()->bounds.size.width.value();
  // When the strip has been resized, the active tab is brought back into view. The first width
  // measured is no resize, so the check for an earlier width lets it pass without a scroll.
  if (width > 0 && width != desktop.tab_strip_width) {
    if (desktop.tab_strip_width > 0 && desktop.projects.active)
      desktop.tab_scroll.scroll_to_item(static_cast<std::size_t>(*desktop.projects.active));
    // Stored after the test above, which compares the new width with the old one.
    desktop.tab_strip_width = width;
  }
  std::optional<std::size_t> active;
  // An active index at or past the end counts as none, so the arithmetic and the tabs below do not
  // work with a tab that is not there.
  if (desktop.projects.active && *desktop.projects.active < count)
    active = static_cast<std::size_t>(*desktop.projects.active);
  // Comes after the resize check, so a scroll asked for there is served in this same draw.
  strip_serve_reveal(desktop.tab_scroll, width, count, active);
  // Taken from the same width as the reveal used; two different widths would put the tabs
  // elsewhere than the offset assumes.
  const float active_width = active_tab_width(width);
  for (std::size_t i = 0; i < count; ++i)
    scrolled = auto(std::move(scrolled)).child(title_tab(desktop, i, active_width, window, cx));
  return into_any_element(std::move(scrolled));
}

}  // namespace

// The chip is the thread list's, so every drag in the window looks alike.
Div TabDrag::render(Window&, Context<TabDrag>& cx) { return ai::drag_chip(label, cx.app()); }

AnyElement Desktop::title_bar(float sidebar_width, Window& window, TitleCx& cx) {
  App& app = cx.app();
  const project_bar::Palettes p = project_bar::palettes(app);
  const float width = window.viewport_size().width.value();

  Div row = div();
  view_style::row(row.style());
  row.style().align_items = AlignItems::Center;
  view_style::gap(row.style(), 6);
  // The row has a fixed width and does not shrink; the tab strip inside it is the part that gives
  // way when the window gets narrower.
  view_style::width(row.style(), project_bar::row_width(width));
  row.style().size.height = Length(relative(1));
  row.style().min_size.width = Length(px(0));
  row.style().flex_shrink = 0.0f;
  // The brand area lines the tabs up with the page beside the sidebar.
  const std::vector<std::pair<std::filesystem::path, ai::WorkingThread>> listed = working(app);
  row = auto(std::move(row))
            .child(title_brand(sidebar_width, width, p, app, cx.entity()))
            .child(title_strip(*this, window, cx));

  Div trigger = title_wrapper();
  // Takes back the row's 6 px gap, so the plus button follows directly on the strip's end.
  trigger.style().margin.left = Length(px(-6));
  row = auto(std::move(row)).child(std::move(trigger).child(project_menu(window, cx)));
  // Presses here reach the bar, which moves the window.
  row = auto(std::move(row)).child(title_spacer(8));

  // With no thread listed the button and its popover are left out of the bar altogether.
  if (!listed.empty()) {
    ai::WorkSummary counts;
    // The slots stand in rank order, as in rank_state, so a thread's rank picks its counter. Ranks
    // above 4 are counted as stopped, which matches that switch's default.
    std::uint32_t* slots[] = {&counts.waiting, &counts.failed_unseen, &counts.running, &counts.completed_unseen,
                              &counts.stopped_unseen};
    for (const auto& [folder, thread] : listed)
      ++*slots[std::min<std::uint32_t>(thread.rank, 4)];
    // Ranks 2, 2 and 0 count as two running and one waiting: the mark shows Waiting, the number
    // beside it reads 3, and the description covers both.
    const ai::RunState state = project_bar::summary_state(counts).value_or(ai::RunState::Working);
    const std::string description = counts.description();
    Div content = div();
    view_style::row(content.style());
    content.style().align_items = AlignItems::Center;
    view_style::gap(content.style(), 8);
    Div number = div();
    view_style::text(number.style(), 12, 400, p.outer.text);
    content = auto(std::move(content))
                  .child(ai::tab_mark(state, p.outer, window, app))
                  .child(std::move(number).child(SharedString(std::to_string(listed.size()))));
    kit::Button button = kit::Button(ElementId(SharedString::from_static("working-titlebar")))
                             .ghost()
                             .tooltip(SharedString("Working · " + description))
                             .accessibility_label(SharedString("Working: " + description))
                             .child(std::move(content));
    button = kit::outer_button::on_outer(std::move(button), app);
    view_style::height(button.style(), 32);
    button.style().padding.left = button.style().padding.right = DefiniteLength(px(10));

    const WeakEntity<Desktop> weak = cx.weak_entity();
    // The desktop keeps the open state in working_open; working_menu is told of every change the
    // popover makes by itself, provided the desktop is still there.
    fendrel_component::popover::Popover popover =
        project_bar::menu_popover("working-popover", std::move(button), working_open, weak, &Desktop::working_list, app)
            .placement(fendrel_component::popover::PopoverPlacement::BelowEnd)
            .on_open_change([weak](const bool& open, Window& window, App& app) {
              if (std::optional<Entity<Desktop>> self = weak.upgrade())
                app.update_entity(*self, [&](Desktop& d, TitleCx& dcx) { d.working_menu(open, window, dcx); });
            });
    row = auto(std::move(row)).child(title_wrapper().child(std::move(popover)));
  }

  fendrel_component::title_bar::TitleBar bar;
  bar.style().size.height = Length(px(k_title_height));
  // Without its left padding the bar starts at the window's edge, so the brand area's width can be
  // measured against the sidebar below.
  bar.style().padding.left = DefiniteLength(px(0));
  bar.style().background = Fill(Hsla::transparent_black());
  bar.style().border_widths.bottom = AbsoluteLength(px(0));
  bar = auto(std::move(bar))
            .on_close_window([weak = cx.weak_entity()](const ClickEvent&, Window& window, App& app) {
              // With the desktop gone there is nobody left to ask, so the window closes at once
              // instead of ignoring the press.
              std::optional<Entity<Desktop>> self = weak.upgrade();
              if (!self) {
                window.remove_window();
                return;
              }
              // The answer is brought out of the update before the window is removed, so the
              // desktop is not in the middle of an update while its window goes. A false answer
              // leaves the window open.
              const bool close = app.update_entity(
                  *self, [&](Desktop& d, TitleCx& dcx) { return d.request_window_close(window, dcx); });
              if (close)
                window.remove_window();
            })
            .child(std::move(row));
  return into_any_element(std::move(bar));
}

AnyElement Desktop::tab_context_menu(Window&, TitleCx& cx) {
  const App& app = cx.app();
  // With no menu asked for, the result is an empty element, so the caller can add it to the page
  // without a test.
  if (!tab_menu)
    return into_any_element(div());
  const Point<Pixels> at = tab_menu->second;
  // Needs at least two tabs: moving a window's one project to a new window would leave this one
  // empty.
  kit::Button move = kit::menu_item("project-tab-move", "Move to new window", std::nullopt, false, app)
                         .disabled(projects.tabs.size() < 2)
                         .on_click(Window::listener_for<ClickEvent>(
                             cx.entity(), [](Desktop& d, const ClickEvent&, Window& w, TitleCx& dcx) {
                               if (!d.tab_menu)
                                 return;
                               // The folder is copied out before the reset, which destroys the
                               // pair it lives in.
                               std::filesystem::path folder = d.tab_menu->first;
                               d.tab_menu.reset();
                               // The menu is already cleared when the move begins, so whatever the
                               // move redraws no longer shows it.
                               d.move_to_new_window(std::move(folder), w, dcx);
                               dcx.notify();
                             }));
  kit::Button close = kit::menu_item("project-tab-close", "Close project", std::nullopt, false, app)
                          .on_click(Window::listener_for<ClickEvent>(
                              cx.entity(), [](Desktop& d, const ClickEvent&, Window& w, TitleCx& dcx) {
                                if (!d.tab_menu)
                                  return;
                                const std::filesystem::path folder = d.tab_menu->first;
                                d.tab_menu.reset();
                                // The folder is looked up again because its tab may have moved or
                                // closed since the right press. If it is gone, the menu just
                                // closes.
                                if (const std::optional<std::size_t> tab = d.tab_of(folder))
                                  d.close_tab(*tab, w, dcx);
                                dcx.notify();
                              }));
  // The popover look gives the menu its text colour and shadows; the
  // floating surface then takes its fill and radius.
  Div menu = tavrolith_ui::soft::floating(fendrel_component::styled::popover_style(div(), app), 12, app);
  view_style::column(menu.style());
  view_style::width(menu.style(), 220);
  view_style::pad(menu.style(), 6, 6, 6, 6);
  // The same condition as in menu_popover, so this menu has a border whenever the project menu has
  // one. The shadow from the popover style is left as it is here.
  if (project_bar::bordered_popovers(app)) {
    menu.style().border_widths = EdgesRefinement<AbsoluteLength>::all(AbsoluteLength(px(1)));
    menu.style().border_color = project_bar::palettes(app).window.border;
  }
  Div list = std::move(menu).id(ElementId(SharedString::from_static("project-tab-menu")));
  list = auto(std::move(list))
             .on_mouse_down_out(Window::listener_for<MouseDownEvent>(
                 cx.entity(), [](Desktop& d, const MouseDownEvent&, Window&, TitleCx& dcx) {
                   // A press outside the menu closes it without choosing anything.
                   d.tab_menu.reset();
                   dcx.notify();
                 }))
             .child(std::move(move))
             .child(std::move(close));
  // The menu opens at the point of the right press and is kept 8 px inside the window's edges,
  // which matters for a tab near the right end, as the menu is 220 px wide.
  Anchored anchor = anchored().position(at).snap_to_window_with_margin(Edges<Pixels>::all(Pixels(8)));
  anchor.push_child(into_any_element(std::move(list)));
  // Deferred so that the menu is drawn over the tabs and the page, not at its own place among
  // them.
  return into_any_element(deferred(std::move(anchor)).with_priority(1));
}

}  // namespace desktop::shell
