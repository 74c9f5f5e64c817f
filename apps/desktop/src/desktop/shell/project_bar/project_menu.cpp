// The project menu under the title bar's "plus" button: the recent folders
// (each saying whether this or another window has it open), the last error
// about projects, the path field where no folder chooser works, and "Open
// another folder…"; with its keys and where the focus goes when it closes.
#include <string>
#include <utility>
#include <vector>

#include "desktop/ai/work/work.h"
#include "desktop/app_windows/app_windows.h"
#include "desktop/commands/shortcuts.h"
#include "desktop/shell/desktop.h"
#include "desktop/shell/open_project.h"
#include "desktop/shell/project_bar/project_bar.h"
#include "desktop/shell/view_parts.h"
#include "desktop/view_style/view_style.h"
#include "fendrel/window/window.h"
#include "fendrel_base/actions/actions.h"
#include "fendrel_component/input/input.h"
#include "fendrel_component/popover/popover.h"
#include "tavrolith_components/scroll_bar/scroll_bar.h"
#include "tavrolith_ui/components/controls.h"
#include "tavrolith_ui/components/copy_button.h"
#include "tavrolith_ui/soft/soft.h"

namespace desktop::shell {

using namespace commands;
using namespace fendrel;
namespace kit = tavrolith_ui::components;

namespace {

using MenuCx = Context<Desktop>;

// This is both the height each recent row is drawn at and the step project_menu_key counts scroll
// positions by: row 3 spans 174 to 232 px. The rows stand without a gap between them; a gap or a
// second height would make the reveal miss its row.
constexpr float k_recent_row_height = 58;

// The tab folders of the application's other windows.
std::vector<std::filesystem::path> menu_other_tabs(Window& window, App& app) {
  // The paths are copied, so the result holds nothing that belongs to another window. A folder
  // open in two other windows is listed twice, which does no harm, as menu_lists stops at the
  // first match.
  std::vector<std::filesystem::path> folders;
  for (const auto& [handle, desktop] : app_windows::siblings(window.handle(), app)) {
    for (const projects::Project& tab : desktop.read(app).projects.tabs)
      folders.push_back(tab.path);
  }
  return folders;
}

// Folders are compared with projects::same_folder, not with the path's own equality, so what
// counts as one folder is decided in one place. An empty list gives false.
bool menu_lists(const std::vector<std::filesystem::path>& folders, const std::filesystem::path& folder) {
  for (const std::filesystem::path& listed : folders) {
    if (projects::same_folder(listed, folder))
      return true;
  }
  return false;
}

// One recent folder's row.
AnyElement menu_recent_row(const Desktop& desktop, std::size_t i, const std::vector<std::filesystem::path>& elsewhere,
                           const project_bar::Palettes& p, const Entity<Desktop>& self) {
  // The index must be below recent.size(), which the loop in project_menu_content ensures. This is
  // a reference into the list, good for this draw; the click handler gets its own copy below.
  const std::filesystem::path& folder = desktop.projects.recent[i].path;
  const std::string full = shown_path(folder);
  std::optional<const char*> status;
  // This window is asked first, so a folder open both here and elsewhere reads "Open". One that is
  // open in neither leaves the status empty, and the row then gets no label.
  if (desktop.tab_of(folder))
    status = "Open";
  else if (menu_lists(elsewhere, folder))
    status = "Other window";

  Div column = project_bar::two_lines(shown_name(folder), full, 11, p);
  kit::Icon icon = kit::icon(kit::Symbol::Folder);
  view_style::width(icon.style(), 17);
  view_style::height(icon.style(), 17);
  // The icon and the status keep their size; the text column between them gives way, so a long
  // path is cut instead of squeezing them.
  icon.style().flex_shrink = 0.0f;
  Div content = project_bar::menu_row();
  content = auto(std::move(content)).child(std::move(icon)).child(std::move(column));
  if (status) {
    Div label = div();
    view_style::text(label.style(), 10, 400, p.window.muted);
    label.style().flex_shrink = 0.0f;
    // Read out with the row, as it is seen beside it.
    label = auto(std::move(label)).role(A11yRole::Label).aria_label(SharedString::from_static(*status));
    content = auto(std::move(content))
                  .child(std::move(label)
                             .child(SharedString::from_static(*status))
                             .id(ElementId::named_integer(SharedString::from_static("recent-project-status"), i)));
  }
  // The click handler owns the path and not the index: the recent list can change between this
  // draw and the click, and the index could then name another folder.
  std::filesystem::path chosen = folder;
  kit::Button row = kit::Button(ElementId::named_integer(SharedString::from_static("recent-project"), i))
                        .ghost()
                        .disabled(desktop.opening)
                        .highlighted(desktop.menu_key == i)
                        .tooltip(SharedString(full))
                        .accessibility_label(SharedString("Open " + full))
                        .child(std::move(content))
                        .on_click(Window::listener_for<ClickEvent>(
                            self, [chosen](Desktop& d, const ClickEvent&, Window& w, MenuCx& dcx) {
                              d.open_recent(chosen, w, dcx);
                            }));
  // While the menu has the keys, a reader's focus is on the row they
  // highlight, so that Up and Down are heard.
  if (desktop.menu_key == i)
    row = auto(std::move(row)).a11y_focus(desktop.menu_focus);
  // The width fills the list and the content starts at the left, so the names line up from row to
  // row. The fixed height without shrinking is what the reveal arithmetic in project_menu_key
  // relies on.
  StyleRefinement& s = row.style();
  s.size.width = Length(relative(1));
  view_style::height(s, k_recent_row_height);
  s.flex_shrink = 0.0f;
  s.padding.left = s.padding.right = DefiniteLength(px(10));
  s.justify_content = AlignContent::FlexStart;
  // With the highlight on the footer, menu_key equals the number of recent folders, which matches
  // no row here; project_menu_content paints the footer by the same test.
  if (desktop.menu_key == i)
    s.background = Fill(p.window.hover);
  return into_any_element(std::move(row));
}

}  // namespace

// While the settings are open the focus goes back to them, otherwise to the desktop itself. Each
// way of closing in this menu's own handlers ends here: the toggle, Escape and the popover closing
// by itself.
void Desktop::menu_focus_back(Window& window, MenuCx&) { window.focus(settings_open ? settings_focus : focus); }

// Works as a toggle. On opening, the palettes are closed first and the focus is moved last, so the
// menu ends up with the keys.
void Desktop::show_project_menu(Window& window, MenuCx& cx) {
  if (menu_open) {
    menu_open = false;
    menu_focus_back(window, cx);
  } else {
    close_palettes(window, cx);
    menu_open = true;
    window.focus(menu_focus);
  }
  // Done on opening and on closing alike, so a new opening starts at the first row with the list
  // at its top, and no old position is carried over.
  menu_key = 0;
  menu_scroll.set_offset(Point<Pixels>{});
  window.refresh();
  cx.notify();
}

// Positions below the number of recent folders are rows; anything from there up is the footer.
// With no recent folders position 0 is already the footer, so Enter goes straight to open_project.
void Desktop::project_menu_confirm(Window& window, MenuCx& cx) {
  if (menu_key < projects.recent.size()) {
    open_recent(projects.recent[menu_key].path, window, cx);
    return;
  }
  open_project(window, cx);
}

// Without a path field the test stops at path_input, before it is dereferenced. Comparing
// optionals makes a window with nothing focused answer false as well.
bool Desktop::in_path_field(const Window& window, const App& app) const {
  return path_input && window.focused() == std::optional<FocusId>(path_input->read(app).focus_handle().id());
}

// The highlight moves over n + 1 positions: 0 to n - 1 are the recent folders and n is the footer.
// Handled keys reach the common end, which scrolls, stops the event and redraws.
void Desktop::project_menu_key(const KeyDownEvent& event, Window& window, MenuCx& cx) {
  const std::string& key = event.keystroke.key;
  // The path field keeps its own keys, all but the one that closes.
  if (in_path_field(window, cx.app()) && key != "escape")
    return;
  // While a folder opens the rows are off for the pointer only: the keys
  // still move the highlight, and Enter reaches the open operations, which
  // ignore it while the open runs.
  const std::size_t n = projects.recent.size();
  // Adding n modulo n + 1 is a step back that cannot drop below zero in an unsigned type: with n =
  // 3, 0 goes to 3 and 2 goes to 1. The inner remainder first brings a position left over from a
  // longer list back into range.
  if (key == "up") {
    menu_key = (menu_key % (n + 1) + n) % (n + 1);
  } else if (key == "down") {
    // Down from the footer wraps to the first row: with n = 3, position 3 gives 4 % 4 = 0.
    menu_key = (menu_key % (n + 1) + 1) % (n + 1);
  } else if (key == "home") {
    menu_key = 0;
  } else if (key == "end") {
    // End goes to the footer, one past the last recent folder.
    menu_key = n;
  } else if (key == "enter") {
    project_menu_confirm(window, cx);
  } else if (key == "escape") {
    // Escape is the one key that gets here from the path field too, so the menu can be closed
    // while a path is being typed.
    menu_open = false;
    menu_focus_back(window, cx);
  } else {
    // Any other key leaves without the stop below, so it travels on to whatever else listens for
    // it, and nothing is redrawn.
    return;
  }
  // The footer lies outside the scrolled list, so a highlight on it needs no scrolling.
  if (menu_key < n) {
    // Row 4 spans 232 to 290 px, past the 280 px the list shows at most, so without the reveal the
    // highlight could move out of sight.
    const float top = static_cast<float>(menu_key) * k_recent_row_height;
    tavrolith_components::scroll_bar::reveal_past_edges(menu_scroll, px(top), px(top + k_recent_row_height));
  }
  // The key has been used up here; left to propagate, it could act a second time on an outer
  // handler.
  cx.app().set_propagate_event(false);
  window.refresh();
  cx.notify();
}

AnyElement Desktop::project_menu(Window&, MenuCx& cx) {
  App& app = cx.app();
  const project_bar::Palettes p = project_bar::palettes(app);
  kit::Button trigger = kit::icon_button("open-project-titlebar",
                                         shortcuts::with_hint("Open a project tab", "project-menu", app),
                                         kit::Symbol::Plus);
  // A reader hears the name, and the keys as the press's binding.
  trigger = auto(std::move(trigger)).accessibility_label(SharedString::from_static("Open a project tab"));
  if (std::optional<std::string> keys = shortcuts::hint("project-menu", app))
    trigger = auto(std::move(trigger)).keyboard_shortcut(SharedString(std::move(*keys)));
  trigger = kit::outer_button::on_outer(std::move(trigger), app);
  view_style::height(trigger.style(), 32);
  view_style::width(trigger.style(), 32);
  trigger.style().text.color = p.outer.text;
  // While a folder is being opened the trigger is off, as are the rows, the path field and the
  // footer button.
  trigger = auto(std::move(trigger)).disabled(opening).track_focus(menu_trigger_focus);

  // The closures hold the desktop weakly and upgrade it at each call, so a popover does not keep
  // the desktop alive.
  const WeakEntity<Desktop> weak = cx.weak_entity();
  // The focus the menu gives as it opens.
  const FocusHandle first_focus =
      focus_path_field && path_input ? path_input->read(app).focus_handle() : menu_focus;
  // The wish to start in the path field lasts for one opening. It is cleared while the menu is
  // closed, after first_focus above has read it.
  if (!menu_open)
    focus_path_field = false;
  fendrel_component::popover::Popover popover =
      project_bar::menu_popover("project-menu-popover", std::move(trigger), menu_open, weak,
                                &Desktop::project_menu_content, app)
          .track_focus(first_focus)
          .on_open_change([weak](const bool& open, Window& window, App& app) {
            // The popover can open and close by itself; this handler carries its state over to
            // menu_open, which the next draw hands back to it. With the desktop gone there is
            // nothing to keep in step.
            std::optional<Entity<Desktop>> self = weak.upgrade();
            if (!self)
              return;
            app.update_entity(*self, [&](Desktop& d, MenuCx& dcx) {
              // The highlight, scroll and focus are set as in show_project_menu, so both ways of
              // opening start alike. Clearing focus_path_field keeps an earlier request for the
              // path field from steering this opening.
              d.menu_open = open;
              d.focus_path_field = false;
              d.menu_key = 0;
              d.menu_scroll.set_offset(Point<Pixels>{});
              if (open)
                window.focus(d.menu_focus);
              else
                d.menu_focus_back(window, dcx);
              window.refresh();
              dcx.notify();
            });
          });
  return into_any_element(std::move(popover));
}

AnyElement Desktop::project_menu_content(Window& window, MenuCx& cx) {
  App& app = cx.app();
  const project_bar::Palettes p = project_bar::palettes(app);
  const float height = window.viewport_size().height.value();

  Div header = div();
  header.style().flex_shrink = 0.0f;
  view_style::pad(header.style(), 8, 10, 8, 10);
  header = auto(std::move(header)).child(kit::section_label(SharedString::from_static("Recent folders"), app));

  Div rows = div();
  view_style::column(rows.style());
  // The zero minimum lets the list become shorter than its rows, which is what makes it scroll. At
  // 280 px it shows four rows of 58 px and 48 px of a fifth, so a longer list visibly goes on.
  rows.style().min_size.height = Length(px(0));
  rows.style().max_size.height = Length(px(280));
  if (projects.recent.empty()) {
    // The footer is highlighted in this case, since position 0 equals the empty list's size.
    Div empty = div();
    view_style::pad(empty.style(), 16, 10, 16, 10);
    empty.style().text.color = p.window.muted;
    rows = auto(std::move(rows)).child(std::move(empty).child(SharedString::from_static("Folders you open will appear here.")));
  } else {
    // Gathered once for the whole list, as it walks the tabs of the other windows; doing it in
    // menu_recent_row would repeat that walk for each folder.
    const std::vector<std::filesystem::path> elsewhere = menu_other_tabs(window, app);
    for (std::size_t i = 0; i < projects.recent.size(); ++i)
      rows = auto(std::move(rows)).child(menu_recent_row(*this, i, elsewhere, p, cx.entity()));
  }
  // The scroll wrapper carries the same height limits as the column inside it, and menu_scroll is
  // the handle that project_menu_key moves and that opening resets.
  tavrolith_ui::soft::MenuScroll recent(std::move(rows).id(ElementId(SharedString::from_static("recent-folders"))));
  recent = auto(std::move(recent)).scroll_handle(menu_scroll).fade_color(tavrolith_ui::soft::floating_fade_color(app));
  recent.style().max_size.height = Length(px(280));
  recent.style().min_size.height = Length(px(0));

  Div content = div();
  // The panel itself holds menu_focus, so the key handler below hears the arrows although no
  // single row has the keyboard focus.
  content = auto(std::move(content)).track_focus(menu_focus).key_context(KeyContext::parse("Tavrolith"));
  content.style().size.width = Length(relative(1));
  // The menu stays 32 px shorter than the window. The lower bound matters for a very low window:
  // 20 px would otherwise give a height of -12.
  content.style().max_size.height = Length(px(std::max(height - 32.0f, 0.0f)));
  view_style::column(content.style());
  content = auto(std::move(content))
                .on_key_down(Window::listener_for<KeyDownEvent>(
                    cx.entity(), [](Desktop& d, const KeyDownEvent& event, Window& w, MenuCx& dcx) {
                      d.project_menu_key(event, w, dcx);
                    }))
                .on_action<fendrel_base::actions::Confirm>(
                    [weak = cx.weak_entity()](const fendrel_base::actions::Confirm&, Window& w, App& a) {
                      // Enter may arrive as this action instead of a key press. Both ways lead to
                      // project_menu_confirm, and both leave it alone while the path field has the
                      // focus.
                      std::optional<Entity<Desktop>> self = weak.upgrade();
                      if (!self)
                        return;
                      a.update_entity(*self, [&](Desktop& d, MenuCx& dcx) {
                        // Enter in the path field opens the typed folder.
                        if (!d.in_path_field(w, dcx.app()))
                          d.project_menu_confirm(w, dcx);
                      });
                    });
  content = auto(std::move(content)).child(std::move(header)).child(std::move(recent).render(window, app));

  // One message shows at a time: a notice goes before projects_error, and with neither set the
  // block is left out.
  if (const std::optional<std::string>& message = notice ? notice : projects_error) {
    Div text = div();
    view_style::column(text.style());
    view_style::pad(text.style(), 8, 10, 8, 10);
    view_style::text(text.style(), 12, 400, p.window.danger);
    text = auto(std::move(text)).child(SharedString(ai::work::shown_text(*message, 4096, 40)));
    Div error = std::move(text).id(ElementId(SharedString::from_static("project-error")));
    error = auto(std::move(error)).overflow_y_scroll();
    // A long message scrolls inside 80 px, so it cannot push the path field and the footer out of
    // the menu.
    error.style().min_size.height = Length(px(0));
    error.style().max_size.height = Length(px(80));
    content = auto(std::move(content))
                  .child(tavrolith_ui::soft::soft_scroll(Stateful<Div>(std::move(error)),
                                                         tavrolith_ui::soft::floating_fade_color(app)));
  }

  // The element is made anew for each draw around the path_input entity, whose focus handle is the
  // one in_path_field and project_menu compare and use.
  if (path_input) {
    fendrel_component::input::Input field(*path_input);
    field.style().margin.top = Length(px(6));
    // The frame's own padding is in pixels while its height follows the
    // window's text size: at the desktop's size it would leave the line less
    // room than its height and cut the descenders.
    field.style().padding.top = DefiniteLength(px(4));
    field.style().padding.bottom = DefiniteLength(px(4));
    content = auto(std::move(content))
                  .child(std::move(field)
                             .id(ElementId(SharedString::from_static("project-path-input")))
                             .aria_label(SharedString::from_static(k_path_placeholder))
                             .disabled(opening));
  }

  // The footer: "Open another folder…" with its key.
  const std::size_t n = projects.recent.size();
  kit::Icon open_icon = kit::icon(kit::Symbol::FolderOpen);
  view_style::width(open_icon.style(), 17);
  view_style::height(open_icon.style(), 17);
  open_icon.style().flex_shrink = 0.0f;
  Div label = div();
  label.style().text.white_space = WhiteSpace::Nowrap;
  Div browse_row = div();
  view_style::row(browse_row.style());
  browse_row.style().align_items = AlignItems::Center;
  view_style::gap(browse_row.style(), 10);
  browse_row.style().size.width = Length(relative(1));
  browse_row = auto(std::move(browse_row))
                   .child(std::move(open_icon))
                   .child(std::move(label).child(SharedString::from_static("Open another folder…")));
  // The empty stretch takes the spare width and so pushes the keycap to the right edge. Without a
  // key bound to open-project there is no keycap, and the row ends in this stretch.
  Div grow = div();
  grow.style().flex_grow = 1.0f;
  browse_row = auto(std::move(browse_row)).child(std::move(grow));
  if (std::optional<std::string> keys = shortcuts::keycap_text("open-project", app))
    browse_row = auto(std::move(browse_row)).child(kit::keycap(std::move(*keys), app));
  kit::Button browse = kit::Button(ElementId(SharedString::from_static("browse-project")))
                           .ghost()
                           .disabled(opening)
                           .highlighted(menu_key == n)
                           .accessibility_label(SharedString::from_static("Open another folder…"))
                           .child(std::move(browse_row))
                           .on_click(Window::listener_for<ClickEvent>(
                               cx.entity(), [](Desktop& d, const ClickEvent&, Window& w, MenuCx& dcx) {
                                 // The same call that Enter makes through project_menu_confirm
                                 // when the footer is highlighted.
                                 d.open_project(w, dcx);
                               }));
  // As on the recent rows, the screen reader's focus follows the highlight. The last position
  // belongs to this button, so at most one element of the menu claims it.
  if (menu_key == n)
    browse = auto(std::move(browse)).a11y_focus(menu_focus);
  browse.style().size.width = Length(relative(1));
  view_style::height(browse.style(), 40);
  browse.style().padding.left = browse.style().padding.right = DefiniteLength(px(10));
  browse.style().justify_content = AlignContent::FlexStart;
  if (menu_key == n)
    browse.style().background = Fill(p.window.hover);
  Div footer = div();
  // The header and the footer keep their height when the window is low; the list, with its zero
  // minimum, is what gives way.
  footer.style().flex_shrink = 0.0f;
  footer.style().margin.top = Length(px(6));
  footer.style().padding.top = DefiniteLength(px(6));
  content = auto(std::move(content)).child(std::move(footer).child(std::move(browse)));
  return into_any_element(std::move(content).id(ElementId(SharedString::from_static("project-menu"))));
}

}  // namespace desktop::shell
