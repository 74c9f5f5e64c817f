// The window state as a root plugin: its view and layers, and its hooks into
// every frame of the root (rem size, selection scope, the root's style).
#include "fendrel_component/root/layers.h"

#include <cstddef>
#include <optional>
#include <vector>

#include "fendrel/elements/div.h"
#include "fendrel/window/window.h"
#include "fendrel_base/element_ext/element_ext.h"
#include "fendrel_base/root/root.h"
#include "fendrel_base/tooltip/tooltip.h"
#include "fendrel_component/native_menu.h"
#include "fendrel_component/theme/theme.h"
#include "fendrel_component/window_border/window_border.h"

namespace fendrel_component::root {

using namespace fendrel;
using fendrel_base::text_selection::TextSelection;
using fendrel_base::text_selection::TextSelectionScopeId;

Div WindowState::render(Window&, Cx& cx) {
  Div view = div().position(Position::Absolute).inset(Length(px(0)));
  view.push_child(into_any_element(WindowStateLayers(cx.entity())));
  if (m_touch_selection_overlay)
    view.push_child(into_any_element(*m_touch_selection_overlay));
  view.push_child(into_any_element(m_tooltip_overlay));
  // The in-window menu goes above every other layer.
  view.push_child(into_any_element(m_native_menu_overlay));
  return view;
}

void WindowState::before_render(Window& window, Cx& cx) {
  App& app = cx.app();
  window.set_rem_size(theme::Theme::global(app).font_size);
  std::optional<TextSelectionScopeId> scope;
  if (!m_active_dialogs.empty())
    scope = m_active_dialogs.back().selection_scope;
  else if (m_active_sheet)
    scope = m_active_sheet->selection_scope;
  TextSelection::activate_scope(scope, window, app);
}

void WindowState::style(Stateful<Div>& container, Window&, Cx& cx) {
  const theme::Theme& theme = theme::Theme::global(cx.app());
  StyleRefinement& style = container.style();
  style.text.font_family = theme.font_family;
  style.background = Fill(theme.tokens.background.paint);
  style.text.color = theme.colors.foreground;
}

AnyElement WindowState::wrap_root(AnyElement element, const fendrel_base::root::Root&, Window&, Cx&) {
  return into_any_element(window_border::WindowBorder()
                              .shadow_size(window_border::k_window_shadow_size)
                              .resize_margin(window_border::k_window_resize_margin)
                              .child(std::move(element)));
}

std::vector<dialog::Dialog> WindowState::build_dialogs(const Entity<WindowState>& state, Window& window, App& app) {
  // A copy: the builders may read the state, and a builder may open or
  // close a dialog only for the next frame.
  const std::vector<ActiveDialog> entries = app.read_entity(state).m_active_dialogs;
  std::vector<dialog::Dialog> dialogs;
  dialogs.reserve(entries.size());
  std::optional<std::size_t> tinted;
  for (std::size_t index = 0; index < entries.size(); ++index) {
    const ActiveDialog& entry = entries[index];
    // Drawn in this frame: once it is presented, the dialog takes the keys.
    if (entry.focus_waits)
      window.on_next_frame([weak = state.downgrade(), id = entry.focus_handle.id()](Window& w, App& a) {
        if (std::optional<Entity<WindowState>> live = weak.upgrade())
          a.update_entity(*live, [&](WindowState& s, Cx& cx) { s.take_waiting_focus(id, w, cx); });
      });
    // Whatever the builder set, the entry's handle, place and scope win.
    dialog::Dialog built = (*entry.builder)(dialog::Dialog(app), window, app);
    dialogs.push_back(
        std::move(built).focus_handle(entry.focus_handle).layer_ix(index).selection_scope(entry.selection_scope));
    if (dialogs.back().overlay())
      tinted = index;
  }
  // One tinted overlay however many dialogs are open: the topmost one's
  // that wants an overlay.
  if (tinted)
    dialogs[*tinted].set_overlay_visible(true);
  return dialogs;
}

std::optional<sheet::Sheet> WindowState::build_sheet(const Entity<WindowState>& state, Window& window, App& app) {
  std::optional<ActiveSheet> entry = app.read_entity(state).m_active_sheet;
  if (!entry)
    return std::nullopt;
  sheet::Sheet built = (*entry->builder)(sheet::Sheet(window, app), window, app);
  return std::move(built)
      .focus_handle(entry->focus_handle)
      .placement(entry->placement)
      .selection_scope(entry->selection_scope);
}

std::optional<AnyElement> WindowState::sheet_layer(const Entity<WindowState>& state, Window& window, App& app) {
  std::optional<sheet::Sheet> built = build_sheet(state, window, app);
  if (!built)
    return std::nullopt;
  const DefiniteLength size = built->size();
  Div layer = div().position(Position::Relative).size(Size<Length>{Length(relative(1)), Length(relative(1))});
  layer.push_child(into_any_element(std::move(*built)));
  // Recorded without a notification: the notification layer takes it up
  // in the next frame that renders.
  layer = fendrel_base::element_ext::on_prepaint(
      std::move(layer), [weak = state.downgrade(), size](Bounds<Pixels>, Window&, App& app) {
        if (std::optional<Entity<WindowState>> live = weak.upgrade())
          app.update_entity(*live, [&](WindowState& s, Cx&) { s.m_sheet_size = size; });
      });
  return into_any_element(std::move(layer));
}

std::optional<AnyElement> WindowState::dialog_layer(const Entity<WindowState>& state, Window& window, App& app) {
  std::vector<dialog::Dialog> dialogs = build_dialogs(state, window, app);
  if (dialogs.empty())
    return std::nullopt;
  // Positioned over the whole window so that each dialog's own layer
  // covers it.
  Div layer = div().position(Position::Absolute).inset(Length(px(0)));
  for (dialog::Dialog& built : dialogs)
    layer.push_child(into_any_element(std::move(built)));
  return into_any_element(std::move(layer));
}

std::optional<SheetMargin> WindowState::notification_margin() const {
  if (!m_active_sheet || !m_sheet_size)
    return std::nullopt;
  return SheetMargin{m_active_sheet->placement, *m_sheet_size};
}

AnyElement WindowStateLayers::render(Window& window, App& app) && {
  Div layers = div().position(Position::Absolute).inset(Length(px(0)));
  if (std::optional<AnyElement> sheet = WindowState::sheet_layer(m_state, window, app))
    layers.push_child(std::move(*sheet));
  if (std::optional<AnyElement> dialogs = WindowState::dialog_layer(m_state, window, app))
    layers.push_child(std::move(*dialogs));

  const WindowState& state = app.read_entity(m_state);
  Div notifications = div().position(Position::Absolute).inset(Length(px(0)));
  if (std::optional<SheetMargin> margin = state.notification_margin()) {
    const Length size(margin->size);
    auto& edges = notifications.style().margin;
    switch (margin->side) {
      case sheet::SheetPlacement::Top:
        edges.top = size;
        break;
      case sheet::SheetPlacement::Bottom:
        edges.bottom = size;
        break;
      case sheet::SheetPlacement::Left:
        edges.left = size;
        break;
      case sheet::SheetPlacement::Right:
        edges.right = size;
        break;
    }
  }
  if (state.notification_list())
    notifications.push_child(into_any_element(*state.notification_list()));
  layers.push_child(into_any_element(std::move(notifications)));
  return into_any_element(std::move(layers));
}

}  // namespace fendrel_component::root
