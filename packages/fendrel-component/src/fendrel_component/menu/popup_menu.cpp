// The popup menu: its entries, navigation, submenus, dismissal and render.
#include "fendrel_component/menu/popup_menu.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/json/writer.h"

#include "fendrel/a11y/a11y_node.h"
#include "fendrel/keymap/binding.h"
#include "fendrel/keymap/key_context.h"
#include "fendrel/view/view.h"
#include "fendrel/window/dismiss_event.h"
#include "fendrel/window/window.h"
#include "fendrel_base/element_ext/element_ext.h"
#include "fendrel_component/icon/icon.h"
#include "fendrel_component/kbd.h"
#include "fendrel_component/menu/menu_item.h"
#include "fendrel_component/native_menu.h"
#include "fendrel_component/scroll/scrollable.h"
#include "fendrel_component/styled/theme_styled.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component::menu::popup_menu {

using namespace fendrel;
using fendrel_base::actions::Cancel;
using fendrel_base::actions::Confirm;
using fendrel_base::actions::SelectDown;
using fendrel_base::actions::SelectLeft;
using fendrel_base::actions::SelectRight;
using fendrel_base::actions::SelectUp;
using fendrel_base::native_menu::NativeMenuIcon;
using menu_item::MenuItemElement;

// The layout's constants.
static constexpr float k_popup_list_padding_rem = 0.375f;
static constexpr float k_popup_row_gap_rem = 0.125f;
static constexpr float k_popup_min_width_rem = 8.0f;
// Equal to k_submenu_width_guess in the header, so the side chosen for a submenu allows for the
// widest list that render lays out. The two values need to change together.
static constexpr Pixels k_popup_max_width{500};
static constexpr Pixels k_popup_row_height{26};
static constexpr float k_popup_text_rem = 0.875f;
static constexpr Pixels k_popup_row_padding_x{8};
// Sizes both the drawn icon and the empty slot, so that labels start at the same x whether or not
// their row has an image.
static constexpr float k_popup_icon_rem = 0.75f;
static constexpr Pixels k_popup_submenu_gap{8};
static constexpr Pixels k_popup_left_offset{-16};
// Applied only when a submenu hangs from a top corner. With a rem of 16 px it lifts the submenu by
// 4 px; one anchored at a bottom corner gets no vertical offset.
static constexpr float k_popup_submenu_top_rem = -0.25f;
static constexpr Pixels k_popup_submenu_margin{4};
// The window's height less this is the tallest a list grows before it
// scrolls: the 8 px that the fallback menu keeps clear on either side.
static constexpr Pixels k_popup_window_fit{16};

// ---------------------------------------------------------------------------
// Entries

// A label as it is drawn: bytes that are not UTF-8 become U+FFFD once, when
// the entry is made, not in every frame.
static SharedString popup_label(SharedString label) {
  std::string fixed = base::json::lossy_utf8(label.view());
  if (fixed == label.view())
    return label;
  return SharedString(fixed);
}

// The action stays empty here. Such an entry can still be selected and confirmed, but confirm then
// only dismisses the menu, and the row shows no key hint.
PopupMenuItem PopupMenuItem::item(SharedString label, bool disabled, bool checked,
                                  std::shared_ptr<const NativeMenuIcon> icon) {
  Item entry;
  entry.label = popup_label(std::move(label));
  entry.icon = std::move(icon);
  entry.disabled = disabled;
  entry.checked = checked;
  return PopupMenuItem(std::move(entry));
}

// The adapter pointer is never null, so an entry made this way makes render reserve the icon
// column. It also shows its icon even when it is checked, because popup_icon_slot looks at the
// icon before the check mark.
PopupMenuItem PopupMenuItem::item(SharedString label, bool disabled, bool checked, icon::Icon icon) {
  return item(std::move(label), disabled, checked,
              std::make_shared<const native_menu::IconAdapter>(std::move(icon)));
}

PopupMenuItem PopupMenuItem::action(BoxedAction action) && {
  if (Item* entry = std::get_if<Item>(&value))
    entry->action = std::move(action);
  return std::move(*this);
}

// Only Up and Down ask this. confirm tests the disabled flag of an item itself, and
// _select_submenu doesn't look at the flag at all.
bool PopupMenuItem::is_selectable() const {
  if (const Item* entry = as_item())
    return !entry->disabled;
  if (const Submenu* entry = as_submenu())
    return !entry->disabled;
  return false;
}

// ---------------------------------------------------------------------------
// Creating and filling

PopupMenu PopupMenu::make(App& app) { return PopupMenu(FocusHandle(app.focus_handles())); }

// The filling methods take the menu as an rvalue and hand it back by move, so a caller has to go
// on with the returned menu and not with the object it called.
PopupMenu PopupMenu::action_context(FocusHandle handle) && {
  m_action_context = std::move(handle);
  return std::move(*this);
}

// Drops a leading or doubled separator while filling, but can't know whether more entries follow,
// so a trailing one is stored and render leaves it out. Adding separator, A, separator, separator,
// B, separator stores A, separator, B, separator and draws three rows.
PopupMenu PopupMenu::separator() && {
  if (m_menu_items.empty() || m_menu_items.back().is_separator())
    return std::move(*this);
  m_menu_items.emplace_back(PopupMenuItem::Separator{});
  return std::move(*this);
}

PopupMenu PopupMenu::item(PopupMenuItem item) && {
  m_menu_items.push_back(std::move(item));
  return std::move(*this);
}

// The nested menu's parent link and drawing priority are not set here. This menu's render fills
// them in before it builds the row that shows the submenu.
PopupMenu PopupMenu::submenu(SharedString label, bool disabled, Entity<PopupMenu> menu) && {
  m_menu_items.emplace_back(PopupMenuItem::Submenu{popup_label(std::move(label)), std::move(menu), disabled});
  return std::move(*this);
}

// The stored index may lie outside the list, because set_selected_index takes any number: Down in
// an empty menu stores 0. Reading through this method turns that into no selection, so code that
// indexes m_menu_items goes through here or selected_entry.
std::optional<std::size_t> PopupMenu::selected_index() const {
  if (m_selected_index && *m_selected_index < m_menu_items.size())
    return m_selected_index;
  return std::nullopt;
}

// The pointer leads into m_menu_items and holds only as long as that vector is not changed.
const PopupMenuItem* PopupMenu::selected_entry() const {
  const std::optional<std::size_t> index = selected_index();
  return index ? &m_menu_items[*index] : nullptr;
}

// Goes by the anchor that the last render computed. A menu that has not been rendered yet has the
// default top-left corner and so answers false.
bool PopupMenu::opens_left() const {
  return m_submenu_anchor.corner == AnchorCorner::TopRight || m_submenu_anchor.corner == AnchorCorner::BottomRight;
}

// ---------------------------------------------------------------------------
// Navigation

void PopupMenu::set_selected_index(std::size_t index, Cx& cx) {
  // Selecting the same row again neither notifies nor scrolls. Callers that need a redraw in any
  // case, such as _select_submenu, notify on their own.
  if (m_selected_index == index)
    return;
  m_selected_index = index;
  // The keyboard keeps its row in view; the list's children are the rows,
  // one per entry.
  if (index < m_menu_items.size())
    m_scroll_handle.scroll_to_item(index, ScrollStrategy::Nearest);
  cx.notify();
}

// Down from nothing, and Down past the last entry that can be picked, go
// to the first row whatever stands there (a disabled entry takes no Enter);
// otherwise Down and Up pass over separators and disabled entries. Up from
// nothing counts from the first row, so it wraps to the last entry that can
// be picked.
void PopupMenu::select_down(const SelectDown&, Window&, Cx& cx) {
  // Marks the key as handled in every case, even when the selection stays where it is, so that it
  // doesn't travel on from a submenu to the menu whose row holds it.
  cx.app().set_propagate_event(false);
  const std::optional<std::size_t> current = selected_index();
  std::size_t target = 0;
  if (current) {
    // With the entries A, separator, disabled B, C, Down from 0 skips 1 and 2 and lands on 3. Down
    // from 3 finds nothing further, and target keeps its initial 0.
    for (std::size_t i = *current + 1; i < m_menu_items.size(); ++i) {
      if (m_menu_items[i].is_selectable()) {
        target = i;
        break;
      }
    }
  }
  set_selected_index(target, cx);
}

void PopupMenu::select_up(const SelectUp&, Window&, Cx& cx) {
  cx.app().set_propagate_event(false);
  const std::size_t current = selected_index().value_or(0);
  // Searches the indices below end, from the highest down. The test comes before the decrement, so
  // an end of 0 runs no step and the unsigned index can't wrap.
  const auto last_selectable_before = [&](std::size_t end) -> std::optional<std::size_t> {
    for (std::size_t i = end; i-- > 0;)
      if (m_menu_items[i].is_selectable())
        return i;
    return std::nullopt;
  };
  const std::optional<std::size_t> target = last_selectable_before(current);
  // The second search covers the whole list and makes the wrap. With A, separator, disabled B, C,
  // Up from 3 gives 0, and Up from 0 finds nothing before it and gives 3. If no entry can be
  // picked the result is 0, which in an empty menu reads as no selection.
  set_selected_index(target ? *target : last_selectable_before(m_menu_items.size()).value_or(0), cx);
}

// What Right means depends on two sides. It closes a submenu when this menu opens to the left and
// opens one otherwise, and it also returns to the parent when this menu lies to the left of that
// parent. select_left is the mirror image.
void PopupMenu::select_right(const SelectRight&, Window& window, Cx& cx) {
  const bool handled = opens_left() ? _unselect_submenu(window, cx) : _select_submenu(window, cx);
  if (parent_side(cx.app()))
    _focus_parent_menu(window, cx);
  // The key goes on to outer elements only from a menu without a parent whose selected entry is no
  // submenu. The test is whether a parent was ever linked, not whether it is still alive, so a
  // submenu keeps its arrow keys to itself.
  cx.app().set_propagate_event(!handled && !m_parent_menu);
}

void PopupMenu::select_left(const SelectLeft&, Window& window, Cx& cx) {
  const bool handled = opens_left() ? _select_submenu(window, cx) : _unselect_submenu(window, cx);
  // parent_side is also false for a menu without a parent; _focus_parent_menu then returns at once
  // and changes nothing.
  if (!parent_side(cx.app()))
    _focus_parent_menu(window, cx);
  cx.app().set_propagate_event(!handled && !m_parent_menu);
}

bool PopupMenu::_select_submenu(Window& window, Cx& cx) {
  const PopupMenuItem* entry = selected_entry();
  const PopupMenuItem::Submenu* submenu = entry ? entry->as_submenu() : nullptr;
  // A disabled submenu row is only skipped by Up and Down; once selected it
  // opens as any other, and its own entries carry their own flags.
  if (!submenu)
    return false;
  // A copy of the strong handle, so the nested menu stays alive through the update without relying
  // on the pointer into the entry list.
  const Entity<PopupMenu> nested = submenu->menu;
  // Row 0 is taken whatever stands there, a separator or a disabled entry included; the next Down
  // moves on to an entry that can be picked.
  cx.app().update_entity(nested, [&](PopupMenu& menu, Cx& ncx) {
    menu.set_selected_index(0, ncx);
    window.focus(menu.m_focus_handle);
  });
  // Needed because the nested menu stays silent when its row 0 was selected already, and because
  // the overlay is part of this menu's own row.
  cx.notify();
  return true;
}

// The submenu stays on screen after this: it is drawn for as long as its row is selected here, and
// that selection is not touched. Only the highlight inside the nested menu goes.
bool PopupMenu::_unselect_submenu(Window&, Cx& cx) {
  const PopupMenuItem* entry = selected_entry();
  const PopupMenuItem::Submenu* submenu = entry ? entry->as_submenu() : nullptr;
  if (!submenu)
    return false;
  const Entity<PopupMenu> nested = submenu->menu;
  cx.app().update_entity(nested, [&](PopupMenu& menu, Cx& ncx) {
    menu.m_selected_index.reset();
    ncx.notify();
  });
  return true;
}

void PopupMenu::_focus_parent_menu(Window& window, Cx& cx) {
  if (!m_parent_menu)
    return;
  std::optional<Entity<PopupMenu>> parent = m_parent_menu->upgrade();
  if (!parent)
    return;
  // Reached only once the parent is known to be alive, so a menu whose parent is gone keeps its
  // selection. The parent's own selection stays on the submenu row, which keeps this menu drawn
  // and lets Up and Down continue from there.
  m_selected_index.reset();
  cx.notify();
  cx.app().update_entity(*parent, [&](PopupMenu& menu, Cx& pcx) {
    window.focus(menu.m_focus_handle);
    pcx.notify();
  });
}

bool PopupMenu::parent_side(const App& app) const {
  if (!m_parent_menu)
    return false;
  std::optional<Entity<PopupMenu>> parent = m_parent_menu->upgrade();
  return parent && app.read_entity(*parent).opens_left();
}

// Acts on the selected entry and nothing else. With no selection, or on a separator, a submenu or
// a disabled item, it returns early and the menu stays open.
void PopupMenu::confirm(const Confirm&, Window& window, Cx& cx) {
  const PopupMenuItem* entry = selected_entry();
  const PopupMenuItem::Item* item = entry ? entry->as_item() : nullptr;
  if (!item || item->disabled)
    return;
  // Dispatching comes before dismissing. A live action context has the focus by then, so dismiss
  // finds it outside the menu and leaves it there.
  if (item->action)
    dispatch_confirm_action(*item->action, window, cx);
  dismiss(window, cx);
}

// Whether the element of `handle` was drawn in the last frame: an action
// context whose element is gone takes no focus.
static bool popup_context_drawn(const Window& window, const std::optional<FocusHandle>& handle) {
  return handle && window.context_stack_for_focus_handle(*handle).has_value();
}

void PopupMenu::dispatch_confirm_action(const Action& action, Window& window, Cx& cx) {
  // Without a live action context the action goes where the focus is, as
  // any other dispatch: to the window's root once the menu has gone.
  if (popup_context_drawn(window, m_action_context))
    window.focus(*m_action_context);
  // The clone leaves the action in its entry, so the row can be confirmed again if the same menu
  // is shown another time.
  window.dispatch_action(action.boxed_clone(), cx.app());
}

void PopupMenu::dismiss(Window& window, Cx& cx) {
  m_selected_index.reset();
  cx.emit(DismissEvent{});
  // Read before any focus call below, since those calls would change the answer.
  const bool focus_inside = window.contains_focused(m_focus_handle.id(), cx.app());
  // Focus that has already moved to some element outside the menu, for example through a press
  // there, is left alone. A submenu without an action context skips this block, and the focus is
  // then dealt with in its parent's turn, if that one has a context.
  if (m_action_context && (!window.focused() || focus_inside)) {
    // The focus never stays on an element that is gone.
    if (popup_context_drawn(window, m_action_context))
      window.focus(*m_action_context);
    else if (focus_inside)
      window.blur();
  }
  cx.notify();
  if (!m_parent_menu)
    return;
  if (std::optional<Entity<PopupMenu>> parent = m_parent_menu->upgrade())
    cx.app().update_entity(*parent, [&](PopupMenu& menu, Cx& pcx) { menu.dismiss(window, pcx); });
}

// In a chain of open menus A, B, C, both A and B have a submenu row selected and return early, so
// C alone decides. It spares a press on the list of B, its direct parent, whose rows handle it;
// other presses outside C close the whole chain.
void PopupMenu::on_mouse_down_out(const MouseDownEvent& event, Window& window, Cx& cx) {
  if (m_parent_menu) {
    if (std::optional<Entity<PopupMenu>> parent = m_parent_menu->upgrade()) {
      if (cx.app().read_entity(*parent).m_bounds.contains(event.position))
        return;
    }
  }
  const PopupMenuItem* entry = selected_entry();
  // The open submenu (disabled or not, it is drawn) handles presses outside
  // itself.
  if (entry && entry->as_submenu())
    return;
  dismiss(window, cx);
}

// Leaving a submenu row keeps it selected, since the submenu would otherwise vanish while the
// pointer travels to it. Leaving another row clears the selection only if it is still that row's:
// if entering row 3 is reported before leaving row 2, the selection stays at 3. The field is set
// directly so that the list doesn't scroll under the pointer.
void PopupMenu::on_row_hover(std::size_t index, bool is_submenu, bool hovered, Cx& cx) {
  if (hovered)
    m_selected_index = index;
  else if (!is_submenu && m_selected_index == index)
    m_selected_index.reset();
  cx.notify();
}

void PopupMenu::on_row_click(std::size_t index, const ClickEvent&, Window& window, Cx& cx) {
  cx.app().set_propagate_event(false);
  window.prevent_default();
  // confirm works on the selection, which the keyboard may have moved since the pointer entered
  // the row, so the clicked row is selected first.
  m_selected_index = index;
  confirm(Confirm(false), window, cx);
}

// ---------------------------------------------------------------------------
// Rendering

SubmenuAnchor PopupMenu::submenu_anchor_for(Bounds<Pixels> bounds, Size<Pixels> viewport) {
  // Measured from the list's left edge. In a viewport 1280 px wide, a list at x 700 gives 1200 and
  // its submenus open to the right; at x 800 the sum is 1300 and they open to the left. Exactly
  // 1280 still counts as fitting.
  const bool right = bounds.origin.x + k_submenu_width_guess > viewport.width;
  const bool bottom = bounds.bottom() > viewport.height;
  SubmenuAnchor anchor;
  if (right && bottom)
    anchor.corner = AnchorCorner::BottomRight;
  else if (right)
    anchor.corner = AnchorCorner::TopRight;
  else if (bottom)
    anchor.corner = AnchorCorner::BottomLeft;
  else
    anchor.corner = AnchorCorner::TopLeft;
  // For a list 200 px wide the offset is 192 when opening to the right, which is 8 px short of the
  // full width. When opening to the left it is -16 whatever the width.
  anchor.offset = right ? k_popup_left_offset : bounds.size.width - k_popup_submenu_gap;
  return anchor;
}

SharedString PopupMenu::group_name(EntityId menu, std::size_t index) {
  // Parent and submenu rows are drawn in the same frame and share indices, so the menu's entity id
  // is what keeps their group names apart.
  return SharedString(fmt::format("{}:item-{}", to_string(menu), index));
}

// A listener of the menu's element that runs `f` in an update of the menu.
template <class A, class F>
static std::function<void(const A&, Window&, App&)> popup_menu_action(PopupMenu::Cx& cx, F&& f) {
  return std::function<void(const A&, Window&, App&)>(cx.template listener<A>(std::forward<F>(f)));
}

static Pixels popup_rems(const Window& window, float count) { return Pixels(window.rem_size().value() * count); }

// Whether the list's first `rows` children, the rows, as its scroll handle
// recorded them in this frame, reach past its bottom padding, so that the
// list shows only part of them. The handle's scroll extent cannot tell: the
// prepaint probe (and the scrollbar layer) fill the list's box, so the
// extent holds the box and the padding on top, and a list that fits still
// seems to scroll by twice its padding. Half a pixel is rounding.
static bool popup_rows_overflow(const ScrollHandle& handle, std::size_t rows, Pixels padding) {
  // For a list whose box ends at y 400 with a padding of 6, the limit is 394.5: a last row ending
  // at 394 fits, one ending at 420 overflows. The caller passes the number of rows because the
  // list has further children, such as the probe, that must not be counted.
  const std::vector<Bounds<Pixels>>& children = handle.child_bounds();
  // Stays empty when there are no rows or none were recorded, and the answer is then false.
  std::optional<float> lowest;
  for (std::size_t i = 0; i < rows && i < children.size(); ++i)
    lowest = std::max(lowest.value_or(children[i].bottom().value()), children[i].bottom().value());
  return lowest && *lowest > handle.bounds().bottom().value() - padding.value() + 0.5f;
}

// The icon column's slot of an entry: its icon, else the check mark when
// checked, else an empty icon that keeps the width.
static AnyElement popup_icon_slot(const PopupMenuItem::Item* item, const Window& window) {
  const Pixels edge = popup_rems(window, k_popup_icon_rem);
  if (item && item->icon) {
    Div holder = div()
                     .display(Display::Flex)
                     .align_items(AlignItems::Center)
                     .justify_content(AlignContent::Center)
                     .flex_shrink(0.0f)
                     .overflow(Point<Overflow>{Overflow::Hidden, Overflow::Hidden})
                     .size(Size<Length>{Length(edge), Length(edge)});
    holder.push_child(item->icon->build_element());
    return into_any_element(std::move(holder));
  }
  if (item && item->checked) {
    icon::Icon check(icon::IconName::Check);
    std::move(check).with_size(styled::ComponentSize::XSmall).flex_shrink(0.0f);
    return into_any_element(std::move(check));
  }
  // No image: only the column's width.
  return into_any_element(div().flex_shrink(0.0f).size(Size<Length>{Length(edge), Length(edge)}));
}

// The action context is asked first because confirm focuses it before dispatching, so the key
// shown is the one bound where the action will arrive.
std::optional<kbd::Kbd> PopupMenu::key_hint_for(const Action& action, Window& window, App& app) const {
  std::optional<KeyBinding> binding;
  if (m_action_context)
    binding = window.highest_precedence_binding_for_action_in(action, *m_action_context, app);
  if (!binding)
    binding = window.highest_precedence_binding_for_action_in(action, m_focus_handle, app);
  std::optional<kbd::Kbd> kbd;
  if (binding)
    kbd = kbd::Kbd::from_binding(*binding);
  if (!kbd)
    kbd = kbd::Kbd::global_binding_for_action(action, window, app);
  return kbd;
}

// The hint as a row shows it: no padding, no fill, on one line.
static std::optional<AnyElement> popup_key_hint(std::optional<kbd::Kbd> kbd) {
  if (!kbd)
    return std::nullopt;
  std::move(*kbd).padding(DefiniteLength(px(0)));
  StyleRefinement& style = kbd->style();
  style.background = Fill(Hsla::transparent_black());
  style.flex_wrap = FlexWrap::NoWrap;
  style.flex_shrink = 0.0f;
  return into_any_element(std::move(*kbd));
}

AnyElement PopupMenu::render_submenu_overlay(const Entity<PopupMenu>& menu, Window& window) const {
  const bool bottom =
      m_submenu_anchor.corner == AnchorCorner::BottomLeft || m_submenu_anchor.corner == AnchorCorner::BottomRight;
  // One fixed id is enough, since at most one row of a menu is selected and so at most one overlay
  // is drawn per menu.
  Stateful<Div> holder = div().id(ElementId::name(SharedString::from_static("submenu")));
  holder.push_child(into_any_element(menu));
  // The offsets go on the anchored element, so that keeping the submenu
  // inside the window counts them.
  Anchored placed = anchored()
                        .anchor(m_submenu_anchor.corner)
                        .offset(Point<Pixels>{m_submenu_anchor.offset,
                                              bottom ? Pixels(0) : popup_rems(window, k_popup_submenu_top_rem)})
                        .position_mode(AnchoredPositionMode::Window)
                        .snap_to_window_with_margin(Edges<Pixels>::all(k_popup_submenu_margin));
  placed.push_child(into_any_element(std::move(holder)));
  // Each level is drawn above the one that opened it. A top-level menu has priority 100 and defers
  // its submenu at 101; render gave that submenu 101 as its own priority, so the next level is
  // deferred at 102.
  return into_any_element(deferred(std::move(placed)).with_priority(m_overlay_priority + 1));
}

AnyElement PopupMenu::render_row(std::size_t index, bool icon_column, Window& window, Cx& cx) {
  const theme::Theme& theme = theme::Theme::global(cx.app());
  const PopupMenuItem& entry = m_menu_items[index];
  // 1.-2.
  MenuItemElement row(ElementId::integer(index), group_name(cx.entity_id(), index));
  // This reference is used to the end of the method alongside the setters called on
  // std::move(row). That relies on those setters changing row in place, so row must not be moved
  // elsewhere before it is returned.
  StyleRefinement& style = row.style();
  style.text.font_size = AbsoluteLength(popup_rems(window, k_popup_text_rem));
  std::move(row).corner_radii(AbsoluteLength(theme.radius));
  style.padding.left = style.padding.right = DefiniteLength(k_popup_row_padding_x);
  style.padding.top = style.padding.bottom = DefiniteLength(px(0));
  style.align_items = AlignItems::Center;
  std::move(row).selected(selected_index() == index);
  // 3.
  const bool is_submenu = entry.as_submenu() != nullptr;
  // Attached before the kinds part ways, so separators and disabled rows get it as well. The index
  // and the kind are captured by value because the listener runs after this call has returned.
  std::move(row).on_hover(cx.template listener<bool>(
      [index, is_submenu](PopupMenu& menu, const bool& hovered, Window&, Cx& mcx) {
        menu.on_row_hover(index, is_submenu, hovered, mcx);
      }));
  // 4.
  if (entry.is_separator()) {
    // The separator's line is the row's 2 px bottom border, so padding and fixed height are
    // removed. With a rem of 16 px the side margins of -4 px make the line reach past the other
    // rows.
    std::move(row).padding(DefiniteLength(px(0)));
    style.size.height = Length::automatic();
    style.margin.top = style.margin.bottom = Length(popup_rems(window, k_popup_row_gap_rem));
    style.margin.left = style.margin.right = Length(popup_rems(window, -0.25f));
    style.border_widths.bottom = AbsoluteLength(px(2));
    style.border_color = theme.colors.border;
    return into_any_element(std::move(row).disabled(true));
  }
  // The label keeps to one line, cut at the list's width.
  auto label_text = [](const SharedString& label) {
    // A flex child doesn't shrink below its content unless its minimum width is zero. Without that
    // a long label would push out the key hint or the chevron instead of being truncated.
    return into_any_element(div().min_size(Size<Length>{Length(px(0)), Length::automatic()}).truncate().child(label));
  };
  // 5.
  if (const PopupMenuItem::Item* item = entry.as_item()) {
    std::move(row).accessibility_label(item->label).disabled(item->disabled);
    // A disabled item gets no click listener at all. The keyboard can still reach confirm with
    // such a row selected, which is why confirm checks the flag again.
    if (!item->disabled) {
      std::move(row).on_click(cx.template listener<ClickEvent>(
          [index](PopupMenu& menu, const ClickEvent& event, Window& w, Cx& mcx) {
            menu.on_row_click(index, event, w, mcx);
          }));
    }
    style.size.height = Length(k_popup_row_height);
    style.gap.width = DefiniteLength(rems(0.25f));
    if (icon_column)
      row.push_child(popup_icon_slot(item, window));
    Div line = div()
                   .display(Display::Flex)
                   .flex_grow(1.0f)
                   .flex_shrink(1.0f)
                   .min_size(Size<Length>{Length(px(0)), Length::automatic()})
                   .size(Size<Length>{Length(relative(1)), Length::automatic()})
                   .align_items(AlignItems::Center)
                   .justify_content(AlignContent::SpaceBetween);
    line.style().gap.width = DefiniteLength(rems(0.75f));
    line.push_child(label_text(item->label));
    if (item->action) {
      if (std::optional<AnyElement> hint = popup_key_hint(key_hint_for(*item->action, window, cx.app())))
        line.push_child(std::move(*hint));
    }
    row.push_child(into_any_element(std::move(line)));
    return into_any_element(std::move(row));
  }
  // 6.
  const PopupMenuItem::Submenu& submenu = *entry.as_submenu();
  // A submenu row has no click listener; being selected is what opens it.
  std::move(row).accessibility_label(submenu.label).disabled(submenu.disabled);
  style.align_items = AlignItems::FlexStart;
  Div content = div()
                    .display(Display::Flex)
                    .size(Size<Length>{Length(relative(1)), Length(relative(1))})
                    .min_size(Size<Length>{Length::automatic(), Length(k_popup_row_height)})
                    .align_items(AlignItems::Center);
  content.style().gap.width = DefiniteLength(rems(0.25f));
  if (icon_column)
    content.push_child(popup_icon_slot(nullptr, window));
  Div rest = div()
                 .display(Display::Flex)
                 .flex_grow(1.0f)
                 .flex_shrink(1.0f)
                 .flex_basis(Length(px(0)))
                 .min_size(Size<Length>{Length(px(0)), Length::automatic()})
                 .align_items(AlignItems::Center)
                 .justify_content(AlignContent::SpaceBetween);
  rest.style().gap.width = DefiniteLength(rems(0.5f));
  rest.push_child(label_text(submenu.label));
  rest.push_child(into_any_element(icon::Icon(icon::IconName::ChevronRight)
                                       .with_size(styled::ComponentSize::XSmall)
                                       .text_color(theme.colors.muted_foreground)
                                       .flex_shrink(0.0f)));
  content.push_child(into_any_element(std::move(rest)));
  row.push_child(into_any_element(std::move(content)));
  // Selection alone shows the submenu, so hovering or arrowing onto the row displays it while the
  // focus stays in this menu. The arrow key towards its side then moves the focus in.
  if (selected_index() == index)
    row.push_child(render_submenu_overlay(submenu.menu, window));
  return into_any_element(std::move(row));
}

// Layout results arrive one frame late: the submenu side and the scrollbar come from the m_bounds
// and m_overflowing that the previous frame's probe stored. On the first frame the bounds are
// zero, which in a viewport at least 500 px wide gives a top-left anchor with an offset of -8.
Stateful<Div> PopupMenu::render(Window& window, Cx& cx) {
  App& app = cx.app();
  const theme::Theme& theme = theme::Theme::global(app);
  // 1.
  m_submenu_anchor = submenu_anchor_for(m_bounds, window.viewport_size());
  // 2.
  const WeakEntity<PopupMenu> self = cx.weak_entity();
  bool icon_column = false;
  for (const PopupMenuItem& entry : m_menu_items) {
    if (const PopupMenuItem::Submenu* submenu = entry.as_submenu()) {
      const std::uint32_t priority = m_overlay_priority + 1;
      // Links the nested menu before its row is built, so its own handlers and overlay already
      // know their parent. Only the first link counts: a menu that has a parent keeps that parent
      // and its priority. The link is weak while the entry holds the submenu strongly, so the two
      // don't keep each other alive.
      app.update_entity(submenu->menu, [&](PopupMenu& nested, Cx&) {
        if (nested.m_parent_menu)
          return;
        nested.m_parent_menu = self;
        nested.m_overlay_priority = priority;
      });
    }
    // 3.
    if (const PopupMenuItem::Item* item = entry.as_item())
      icon_column = icon_column || item->icon || item->checked;
  }
  // 4.
  Stateful<Div> list = div()
                           .display(Display::Flex)
                           .flex_direction(FlexDirection::Column)
                           .position(Position::Relative)
                           .min_size(Size<Length>{Length(popup_rems(window, k_popup_min_width_rem)), Length::automatic()})
                           .max_size(Size<Length>{Length(k_popup_max_width),
                                                  Length(std::max(Pixels(0), window.viewport_size().height -
                                                                                 k_popup_window_fit))})
                           .id(ElementId::name(SharedString::from_static("items")));
  const Pixels padding = popup_rems(window, k_popup_list_padding_rem);
  std::move(list).padding(DefiniteLength(padding));
  list.style().gap.height = DefiniteLength(popup_rems(window, k_popup_row_gap_rem));
  std::move(list).overflow_y_scroll().track_scroll(m_scroll_handle);
  // 6.
  std::size_t rows = 0;
  // Only the very last entry can be left out, so child i of the list is entry i.
  // set_selected_index relies on that when it scrolls to a row by its index.
  for (std::size_t i = 0; i < m_menu_items.size(); ++i) {
    if (i + 1 == m_menu_items.size() && m_menu_items[i].is_separator())
      break;
    list.push_child(render_row(i, icon_column, window, cx));
    ++rows;
  }
  // The probe is a child of the list, so it moves with the scrolled rows;
  // the list's own box, which the submenus' side and the presses on the
  // rows go by, is the one its scroll handle recorded just before. The
  // rows' overflow is known only now: when it differs from the one this
  // frame was built with, the menu draws once more.
  list = fendrel_base::element_ext::on_prepaint(
      std::move(list), [self, handle = m_scroll_handle, rows, padding, built = m_overflowing](
                           Bounds<Pixels>, Window& window, App& app) {
        std::optional<Entity<PopupMenu>> menu = self.upgrade();
        if (!menu)
          return;
        const bool overflowing = popup_rows_overflow(handle, rows, padding);
        // Stores the measurements without notifying; a notification here would ask for another
        // draw after every frame.
        app.update_entity(*menu, [&](PopupMenu& m, Cx&) {
          m.m_bounds = handle.bounds();
          m.m_overflowing = overflowing;
        });
        // The extra draw settles by itself. A frame built without a scrollbar that finds overflow
        // asks for one more; that one is built with the flag set, measures the same and asks for
        // nothing.
        if (overflowing != built)
          window.on_next_frame([self](Window&, App& app) {
            if (std::optional<Entity<PopupMenu>> again = self.upgrade())
              app.update_entity(*again, [](PopupMenu&, Cx& cx) { cx.notify(); });
          });
      });
  // A list taller than the window scrolls; its bar lies over the rows.
  if (m_overflowing)
    list = scroll::scrollable::ScrollableElement::scrollbar(std::move(list), m_scroll_handle,
                                                            scroll::scrollable::ScrollbarAxis::Vertical);
  // 5.
  Stateful<Div> menu = div()
                           .display(Display::Flex)
                           .flex_direction(FlexDirection::Column)
                           .position(Position::Relative)
                           .key_context(KeyContext::parse("PopupMenu"))
                           .track_focus(m_focus_handle)
                           .role(A11yRole::Menu)
                           .on_action<SelectUp>(popup_menu_action<SelectUp>(
                               cx, [](PopupMenu& m, const SelectUp& a, Window& w, Cx& c) { m.select_up(a, w, c); }))
                           .on_action<SelectDown>(popup_menu_action<SelectDown>(
                               cx, [](PopupMenu& m, const SelectDown& a, Window& w, Cx& c) { m.select_down(a, w, c); }))
                           .on_action<SelectLeft>(popup_menu_action<SelectLeft>(
                               cx, [](PopupMenu& m, const SelectLeft& a, Window& w, Cx& c) { m.select_left(a, w, c); }))
                           .on_action<SelectRight>(popup_menu_action<SelectRight>(
                               cx, [](PopupMenu& m, const SelectRight& a, Window& w, Cx& c) { m.select_right(a, w, c); }))
                           .on_action<Confirm>(popup_menu_action<Confirm>(
                               cx, [](PopupMenu& m, const Confirm& a, Window& w, Cx& c) { m.confirm(a, w, c); }))
                           .on_action<Cancel>(popup_menu_action<Cancel>(
                               cx, [](PopupMenu& m, const Cancel& a, Window& w, Cx& c) { m.dismiss(a, w, c); }))
                           .on_mouse_down_out(popup_menu_action<MouseDownEvent>(
                               cx,
                               [](PopupMenu& m, const MouseDownEvent& e, Window& w, Cx& c) {
                                 m.on_mouse_down_out(e, w, c);
                               }))
                           .id(ElementId::name(SharedString::from_static("popup-menu")));
  menu = styled::popover_style(std::move(menu), app);
  // Set after popover_style, so this text colour holds whatever that style chose.
  menu.style().text.color = theme.colors.popover_foreground;
  menu.push_child(into_any_element(std::move(list)));
  return menu;
}

void init(App& app) {
  // The context name has to match the one that render passes to key_context, since the bindings
  // apply only there. Without this call an open menu has handlers for these actions but no keys
  // bound here to trigger them.
  app.bind_keys({
      KeyBinding("enter", Confirm(false), "PopupMenu"),
      KeyBinding("escape", Cancel(), "PopupMenu"),
      KeyBinding("up", SelectUp(), "PopupMenu"),
      KeyBinding("down", SelectDown(), "PopupMenu"),
      KeyBinding("left", SelectLeft(), "PopupMenu"),
      KeyBinding("right", SelectRight(), "PopupMenu"),
  });
}

}  // namespace fendrel_component::menu::popup_menu
