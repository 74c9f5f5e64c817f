// The settings page's frame: opening and closing it, the section switch,
// applying the window's settings, and the page itself: the side column
// with the section entries, the scrolling content panel, the header, the
// messages and the blocks of the section shown.
#include <string>
#include <utility>

#include "desktop/commands/actions.h"
#include "desktop/shell/desktop.h"
#include "desktop/shell/look.h"
#include "desktop/shell/settings_page/rows.h"
#include "desktop/shell/view_parts.h"
#include "desktop/view_style/view_style.h"
#include "fendrel/a11y/a11y_node.h"
#include "fendrel/window/window.h"
#include "fendrel_base/button/button.h"
#include "fendrel_component/styled/theme_styled.h"
#include "tavrolith_ui/components/controls.h"
#include "tavrolith_ui/components/join.h"
#include "tavrolith_ui/components/rim.h"
#include "tavrolith_ui/soft/glass.h"
#include "tavrolith_ui/soft/soft.h"

namespace desktop::shell {

using namespace commands;
using namespace fendrel;
namespace settings_kit = settings_page;
namespace kit = tavrolith_ui::components;
using tavrolith_ui::theme::Palette;

namespace {

using FrameCx = Context<Desktop>;

// A listener on the desktop that runs `body` in an update of it.
template <class E>
auto frame_listener(FrameCx& cx, void (*body)(Desktop&, Window&, FrameCx&)) {
  // The listener holds the function pointer by value and drops the event itself, so a body gets
  // the desktop, the window and the context but no click details. A lambda passed as the body has
  // to be free of captures to convert to this pointer type.
  return Window::listener_for<E>(cx.entity(), [body](Desktop& d, const E&, Window& w, FrameCx& dcx) { body(d, w, dcx); });
}

// A message line of the page, announced as an alert.
AnyElement frame_message(const char* id, const std::string& text, Hsla color) {
  Div line = settings_kit::text_line(SharedString(text), 13, color);
  return into_any_element(std::move(line)
                              .id(settings_kit::element(id))
                              .role(A11yRole::Alert)
                              .aria_label(SharedString(text)));
}

// The 10 × 10 concave piece beside the selected side entry.
Div frame_corner_piece(float top, std::uint8_t corner, Hsla color) {
  // The piece is placed against the relatively positioned holder that settings_sections wraps
  // around a side entry. With the entry 32 high at the holder's top, a top of -10 covers the ten
  // pixels just above it and a top of 32 the ten just below.
  Div piece = div();
  piece.style().position = Position::Absolute;
  piece.style().inset.right = Length(px(0));
  piece.style().inset.top = Length(px(top));
  view_style::width(piece.style(), 10);
  view_style::height(piece.style(), 10);
  return std::move(piece).child(kit::concave_corner(corner, color));
}

// The Appearance section's blocks, in their order.
void frame_appearance(Desktop& d, Div& column, Window& window, FrameCx& cx) {
  App& app = cx.app();
  const Palette& p = settings_kit::palette(app);
  // This is the width of the whole window, not of the content column, which stops at 720. The
  // grid's column count below is chosen from it.
  const float width = window.viewport_size().width.value();

  // 1. Zoom.
  {
    std::vector<AnyElement> rows;
    rows.push_back(into_any_element(
        settings_kit::setting(SharedString::from_static("Size of text and controls"),
                              SharedString::from_static("You can also press Ctrl+= and Ctrl+-, and Ctrl+0 to reset."),
                              app)
            .child(d.zoom_stepper(d.settings.zoom_percent, SharedString::from_static("settings-zoom-out"),
                                  SharedString::from_static("settings-zoom-in"), p.divider, window, cx))));
    // The builder calls consume the element they are called on, so the result has to be stored
    // back in the caller's column. The auto(...) first moves the column into a temporary of its
    // own, which keeps the assignment from reading the object it is writing to.
    column = auto(std::move(column))
                 .child(settings_kit::block()
                            .child(settings_kit::section_head(SharedString::from_static("Zoom"), app))
                            .child(settings_kit::group(rows, app)));
  }

  // 2. Theme: the light and dark picker in the head, the grid of cards.
  {
    Div head = settings_kit::section_head(SharedString::from_static("Theme"), app);
    // The light and dark picker is left out for a theme that fixed_appearance reports as fixed,
    // leaving the head with its title alone.
    if (!fixed_appearance(d.settings.theme))
      head = auto(std::move(head)).child(d.mode_picker(window, cx));
    Div grid = div();
    grid.style().display = Display::Grid;
    // The thresholds are inclusive: a window 980 wide gets five columns, 979 gets four, 620 still
    // four and 619 three.
    const std::uint16_t columns = width >= 980 ? 5 : width >= 620 ? 4 : 3;
    grid.style().grid_cols = GridTemplate{columns, GridTrackKind::Share};
    view_style::gap(grid.style(), 4);
    // The negative side margins let the grid reach 6 pixels past the block on the left and on the
    // right.
    grid.style().margin.left = Length(px(-6));
    grid.style().margin.right = Length(px(-6));
    // One ChoiceSet is handed to the cards in turn and then consumed by keys(), which wraps the
    // finished grid. The loop therefore has to be done before that call. The loop also casts its
    // index straight to ThemeChoice, so the choices' values must run from 0 to k_theme_choices -
    // 1.
    settings_kit::ChoiceSet themes(window, app);
    for (std::size_t i = 0; i < tavrolith_ui::theme::k_theme_choices; ++i)
      grid = auto(std::move(grid)).child(d.theme_card(static_cast<settings::ThemeChoice>(i), themes, window, cx));
    column = auto(std::move(column))
                 .child(settings_kit::block()
                            .child(std::move(head))
                            .child(settings_kit::choice_group(std::move(themes).keys(std::move(grid)), "theme-grid",
                                                              "Theme")));
  }

  // 3. Background.
  column = auto(std::move(column)).child(d.background_setting(window, cx));

  // 4. Glass, while a picture is installed or the glass preset shows the
  // desktop through the window.
  if (d.wallpaper || d.settings.theme == settings::ThemeChoice::TavrolithGlass)
    column = auto(std::move(column)).child(d.glass_setting(window, cx));

  // 5. Surfaces.
  column = auto(std::move(column)).child(d.surfaces_setting(window, cx));

  // 6. Typography.
  {
    // Both rows use the same font picker; the flag tells it which font it sets, true for titles
    // and false for text.
    std::vector<AnyElement> rows;
    rows.push_back(into_any_element(
        settings_kit::setting(SharedString::from_static("Titles"), std::nullopt, app).child(d.font_picker(true, window, cx))));
    rows.push_back(into_any_element(
        settings_kit::setting(SharedString::from_static("Text"), std::nullopt, app).child(d.font_picker(false, window, cx))));
    column = auto(std::move(column))
                 .child(settings_kit::block()
                            .child(settings_kit::section_head(SharedString::from_static("Typography"), app))
                            .child(settings_kit::group(rows, app)));
  }

  // 7. General.
  {
    std::vector<AnyElement> rows = d.general_setting(window, cx);
    column = auto(std::move(column))
                 .child(settings_kit::block()
                            .child(settings_kit::section_head(SharedString::from_static("General"), app))
                            .child(settings_kit::group(rows, app)));
  }
}

}  // namespace

// Opens the page, or keeps it open when it already is. A second call must not record the focus
// again: by then the focus can be on the page's own handle, and closing would hand the keys back
// to a page that is gone.
void Desktop::show_settings(Window& window, FrameCx& cx) {
  // 1. Only the closed-to-open step remembers the focus.
  if (!settings_open) {
    // The palettes close before the focus is read, so what is remembered is the focus as it stands
    // after that call.
    close_palettes(window, cx);
    // Cleared first because the window may have nothing focused. The value then stays empty and
    // close_settings falls back to the desktop's own focus handle, not to one left from an earlier
    // opening.
    focus_before_settings.reset();
    if (const std::optional<FocusId> focused = window.focused())
      focus_before_settings = FocusHandle::for_id(*focused, cx.app().focus_handles());
  }
  // 2.
  settings_open = true;
  menu_open = false;
  // 3. Loaded once however often it is asked for.
  load_gallery(window, cx);
  // 4.
  window.focus(settings_focus);
  // 5.
  cx.notify();
}

// The close button, the CloseSettings action and the button that runs the setup again all end
// here. The focus moves back at once, and a check on the next frame covers the case where its
// target was not drawn again.
void Desktop::close_settings(Window& window, FrameCx& cx) {
  settings_open = false;
  recording.reset();
  // Copied out before the remembered handle is reset below, since the callback for the next frame
  // still needs it.
  const FocusHandle back = focus_before_settings ? *focus_before_settings : focus;
  window.focus(back);
  focus_before_settings.reset();
  // A control that the page beneath draws anew (its handle held by the
  // element, gone while the settings covered it) is not there to take the
  // keys back: once that page is drawn again, its first control takes them,
  // as on a switch to it; the keys never rest on nothing.
  window.on_next_frame([weak = cx.weak_entity(), back](Window& drawn, App& app) {
    const std::optional<FocusId> focused = drawn.focused();
    // Three cases: a focus that has moved to another element is left alone; a focus still on the
    // old handle is kept if the drawn frame has a node for it; with no focus, or with the old
    // handle missing from the frame, focus_page picks a control.
    if (focused && (*focused != back.id() || drawn.rendered_frame().dispatch_tree.node_for_focus(*focused)))
      return;
    if (std::optional<Entity<Desktop>> self = weak.upgrade())
      app.update_entity(*self, [&](Desktop& d, FrameCx& dcx) { d.focus_page(drawn, dcx); });
  });
  cx.notify();
}

// Choosing the section already shown keeps the scroll position but still ends a shortcut recording
// in progress.
void Desktop::show_section(bool shortcuts, Window&, FrameCx& cx) {
  // The other section starts at its top.
  if (shortcuts != shortcuts_section)
    page_scroll.set_offset({px(0), px(0)});
  // Stored after the comparison above, which needs the previous value to tell whether the section
  // changes.
  shortcuts_section = shortcuts;
  recording.reset();
  cx.notify();
}

// Callers change the settings first and then call this, as the General switches do. It publishes
// the look to the app, starts the save and asks for a redraw.
void Desktop::apply_settings(Window& window, FrameCx& cx) {
  App& app = cx.app();
  // Counts calls, not changes: applying the same settings twice raises it by two.
  ++settings_applied;
  // 1. The glass panels draw the installed picture behind them.
  app.set_global(tavrolith_ui::soft::GlassImage{wallpaper ? wallpaper->image : nullptr});
  // 2. and 3.
  std::optional<tavrolith_ui::theme::Backdrop> backdrop;
  if (wallpaper)
    backdrop = wallpaper->backdrop;
  // Without a wallpaper the backdrop stays empty and the glass image above is set to null, so
  // removing the picture also replaces the values published for the earlier one.
  apply_look(settings, app, backdrop);
  // 4. Shared with the other windows and written in the background.
  settings_dirty = true;
  save_state(window, cx);
  // 5.
  cx.notify();
}

// Builds the section tabs in one of two shapes: stacked entries for the side column, or a row
// inside the content. settings_page asks for exactly one of them per frame, and the two carry
// different ids.
AnyElement Desktop::settings_sections(bool side, Window& window, FrameCx& cx) {
  App& app = cx.app();
  const Palette& p = settings_kit::palette(app);
  // Unselected side entries lie on the outer background and take their text and hover colours from
  // this variant. The selected one takes the colours of the content panel it joins.
  const Palette outer = p.on_outer();
  Div list = div();
  view_style::column(list.style());
  if (!side) {
    view_style::row(list.style());
    view_style::gap(list.style(), 4);
  }
  for (std::size_t i = 0; i < settings_kit::k_sections.size(); ++i) {
    const settings_kit::Section& section = settings_kit::k_sections[i];
    // A section is identified by this one flag, so the entries can stand for two different pages:
    // the shortcuts and the appearance.
    const bool selected = section.shortcuts == shortcuts_section;
    fendrel_base::button::Button entry(settings_kit::element(section.id));
    bool focused = false;
    // The focus handles are a separate list that may be shorter than the sections. An entry past
    // its end is still drawn and clickable, but has no tracked handle and no ring.
    if (i < section_focus.size()) {
      // The ring shows after keyboard navigation, not after a click.
      focused = window.focused() == std::optional<FocusId>(section_focus[i].id()) &&
                window.last_input_modality() == InputModality::Keyboard;
      entry = auto(std::move(entry)).track_focus(section_focus[i]);
    }
    entry = auto(std::move(entry))
                .accessibility_label(SharedString::from_static(section.label))
                .selected(selected)
                .role(fendrel_base::RoleSetting::named(A11yRole::Tab));
    StyleRefinement& s = entry.style();
    view_style::row(s);
    s.align_items = AlignItems::Center;
    // The button centres its content; an entry starts at its left edge.
    s.justify_content = AlignContent::FlexStart;
    view_style::gap(s, 10);
    s.mouse_cursor = CursorStyle::PointingHand;
    // Copied to a local so that the click listener holds a plain bool and no reference to the
    // loop's section.
    const bool shortcuts = section.shortcuts;
    entry = auto(std::move(entry)).on_click(Window::listener_for<ClickEvent>(
        cx.entity(), [shortcuts](Desktop& d, const ClickEvent&, Window& w, FrameCx& dcx) { d.show_section(shortcuts, w, dcx); }));
    if (side) {
      view_style::height(s, 32);
      view_style::pad(s, 0, 10, 0, 10);
      const AbsoluteLength round(px(10));
      // The selected entry gets radii of 10, 0, 0, 10, so its right side is straight where it
      // meets the content panel; the others get 10 on all four corners.
      const AbsoluteLength square(px(selected ? 0 : 10));
      s.corner_radii = CornersRefinement<AbsoluteLength>{round, square, square, round};
      if (selected) {
        // The same colour as the content panel's background, which makes the entry and the panel
        // read as one surface.
        s.background = Fill(p.center);
        s.text.color = p.text;
      } else {
        s.text.color = outer.text;
        Hsla hover = outer.active;
        if (outer.dark)
          hover.a *= 0.5f;
        entry = auto(std::move(entry)).hover([hover](StyleBuilder b) { return std::move(b).background(Fill(hover)); });
      }
    } else {
      view_style::pad(s, 10, 12, 10, 12);
      s.corner_radii = CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(6)));
      if (selected)
        s.background = Fill(p.active);
      else
        entry = auto(std::move(entry)).hover([hover = p.hover](StyleBuilder b) { return std::move(b).background(Fill(hover)); });
    }
    entry = auto(std::move(entry)).child(settings_kit::page_icon(section.icon, 16)).child(SharedString::from_static(section.label));
    // The join is drawn for the selected side entry once a theme palette is installed as a global.
    // Its wrapper has zero insets, so it stretches over the whole entry.
    if (side && selected && app.has_global<Palette>()) {
      Div join = div();
      join.style().position = Position::Absolute;
      join.style().inset = EdgesRefinement<Length>::all(Length(px(0)));
      entry = auto(std::move(entry)).child(std::move(join).child(kit::panel_join(1, app)));
    }
    if (focused)
      entry = fendrel_component::styled::focus_ring(std::move(entry), window, p.accent.with_alpha(0.5f));
    if (!side) {
      list = auto(std::move(list)).child(std::move(entry));
      continue;
    }
    Div holder = div();
    holder.style().position = Position::Relative;
    // The selected entry loses its right padding and so reaches the column's edge beside the
    // panel, while the others stop 6 pixels short. The top padding has to stay 0, because the
    // corner pieces below are measured from the holder's top.
    view_style::pad(holder.style(), 0, selected ? 0 : 6, 6, 6);
    holder = auto(std::move(holder)).child(std::move(entry));
    if (selected)
      holder = auto(std::move(holder)).child(frame_corner_piece(-10, 3, p.center)).child(frame_corner_piece(32, 1, p.center));
    list = auto(std::move(list)).child(std::move(holder));
  }
  const char* id = side ? "settings-sections" : "settings-sections-inline";
  list.interactivity().extras().aria().author_id = SharedString::from_static(id);
  return into_any_element(std::move(list)
                              .id(settings_kit::element(id))
                              .role(A11yRole::TabList)
                              .aria_label(SharedString::from_static("Settings sections")));
}

// Builds the page from the inside out: the content column, the scrolling panel around it, then the
// root. The side column is added to the root before the panel, which puts it first in the row.
AnyElement Desktop::settings_page(Window& window, FrameCx& cx) {
  App& app = cx.app();
  const Palette& p = settings_kit::palette(app);
  // A width of exactly k_narrow_width counts as wide enough. The sidebar flag must be on too, so
  // hiding the sidebar in a wide window brings up the inline tabs and the sections stay reachable.
  const float width = window.viewport_size().width.value();
  // The side column shows from the narrow width on.
  const bool side = !(width < k_narrow_width) && sidebar;

  // The content column.
  Div column = div();
  view_style::column(column.style());
  column.style().size.width = Length(relative(1));
  // The column fills the space up to 720 and the automatic margins split the rest: in a space of
  // 800 each side gets 40, in one of 600 none.
  column.style().max_size.width = Length(px(720));
  column.style().margin.left = Length::automatic();
  column.style().margin.right = Length::automatic();
  view_style::gap(column.style(), 24);

  // 4. The header: the title (and the shortcuts' description) and the
  // close button.
  const char* title = shortcuts_section ? "Keyboard shortcuts" : "Appearance";
  Div titles = div();
  view_style::column(titles.style());
  view_style::gap(titles.style(), 8);
  // A flex item does not shrink below its content's width by default. With a minimum of 0 the
  // titles can give way in a narrow window and leave room for the close button.
  titles.style().min_size.width = Length(px(0));
  Div heading = tavrolith_ui::soft::heading(div(), 26, app);
  heading.style().text.font_weight = FontWeight{400};
  titles = auto(std::move(titles))
               .child(std::move(heading)
                          .id(settings_kit::element("settings-title"))
                          .role(A11yRole::Heading)
                          .aria_label(SharedString::from_static(title))
                          .child(SharedString::from_static(title)));
  if (shortcuts_section)
    titles = auto(std::move(titles))
                 .child(settings_kit::text_line(SharedString::from_static("Change the keys for common commands."), 14,
                                                p.muted));
  kit::Button close = kit::icon_button("close-settings", "Back to workspace", kit::Symbol::Close)
                          .tooltip(SharedString::from_static("Back to workspace \u00b7 Escape"))
                          .keyboard_shortcut(SharedString::from_static("Escape"))
                          .on_click(frame_listener<ClickEvent>(
                              cx, [](Desktop& d, Window& w, FrameCx& dcx) { d.close_settings(w, dcx); }));
  Div header = div();
  view_style::row(header.style());
  header.style().align_items = AlignItems::Start;
  header.style().justify_content = AlignContent::SpaceBetween;
  view_style::gap(header.style(), 16);
  column = auto(std::move(column)).child(std::move(header).child(std::move(titles)).child(std::move(close)));

  // 5. The sections inline while the side column is hidden.
  if (!side)
    column = auto(std::move(column)).child(settings_sections(false, window, cx));
  // The settings file's read or save message: this window's changes stay
  // its own.
  if (settings_error)
    column = auto(std::move(column)).child(frame_message("settings-file-error", *settings_error, p.danger));
  // 6. The last background failure.
  if (background_error)
    column = auto(std::move(column)).child(frame_message("settings-error", *background_error, p.danger));

  // 7. The section's blocks.
  if (shortcuts_section)
    column = auto(std::move(column)).child(shortcuts_settings(window, cx));
  else
    frame_appearance(*this, column, window, cx);

  // 3. The content panel with its scrolling element.
  Div scroll = div();
  view_style::full(scroll.style());
  view_style::pad(scroll.style(), 32, 32, 32, 32);
  // page_scroll is shared: this element scrolls by it, soft_edges below reads the same handle, and
  // show_section sets it back to the top when the section changes.
  scroll = auto(std::move(scroll)).track_scroll(page_scroll).overflow_y_scroll();
  Stateful<Div> scrolling(std::move(scroll).id(settings_kit::element("settings-scroll")).child(std::move(column)));
  Div content = div();
  view_style::grow(content.style());
  content.style().min_size.width = Length(px(0));
  content.style().size.height = Length(relative(1));
  content.style().position = Position::Relative;
  view_style::top_radius(content.style(), 12);
  // Clips the scrolling content to the panel, including its rounded top corners.
  content.style().overflow.x = Overflow::Hidden;
  content.style().overflow.y = Overflow::Hidden;
  content.style().border_widths = EdgesRefinement<AbsoluteLength>::all(AbsoluteLength(px(2)));
  content.style().background = Fill(p.center);
  content = auto(std::move(content))
                .child(tavrolith_ui::soft::soft_edges(std::move(scrolling), page_scroll, p.center))
                .child(kit::panel_notches(app));

  // 1. The root, which takes the page's keys.
  Div page = div();
  view_style::row(page.style());
  view_style::grow(page.style());
  page.style().min_size.width = Length(px(0));
  page.style().size.height = Length(relative(1));
  // settings_focus is the handle that show_settings focuses, so the page has to track it for the
  // keys to arrive here. The context name must match the one used by the key bindings meant for
  // this page.
  page = auto(std::move(page)).track_focus(settings_focus).key_context(KeyContext::parse("TavrolithSettings"));
  // The handler holds the desktop weakly: it does not keep it alive, and does nothing once it is
  // gone.
  page = auto(std::move(page)).on_action<CloseSettings>([weak = cx.weak_entity()](const CloseSettings&, Window& w, App& a) {
    if (std::optional<Entity<Desktop>> self = weak.upgrade())
      a.update_entity(*self, [&](Desktop& d, FrameCx& dcx) { d.close_settings(w, dcx); });
  });
  // 2. The side column.
  if (side) {
    Div nav = div();
    view_style::width(nav.style(), k_sidebar_width);
    // Keeps the column at its full width when space is short; the content panel, with its minimum
    // width of 0, gives way instead.
    nav.style().flex_shrink = 0.0f;
    nav.style().size.height = Length(relative(1));
    // The space above the first entry also leaves room for its upper corner piece, which starts 10
    // pixels above the entry when that one is selected.
    nav.style().padding.top = DefiniteLength(px(18));
    nav.style().background = Fill(p.outer);
    page = auto(std::move(page)).child(std::move(nav).child(settings_sections(true, window, cx)));
  }
  // The page takes the focus as it opens: assistive technology announces
  // it by its name, not the whole window.
  return into_any_element(std::move(page)
                              .id(settings_kit::element("settings-page"))
                              .role(A11yRole::Pane)
                              .aria_label(SharedString::from_static("Settings page"))
                              .child(std::move(content)));
}

}  // namespace desktop::shell
