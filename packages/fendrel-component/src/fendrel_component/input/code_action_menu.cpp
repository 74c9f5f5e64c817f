/*
 * Shows a list of code actions under the editor's cursor and passes the chosen one back to the
 * editor. `show` fills the list's delegate and opens the menu; a choice made with Enter or through
 * the delegate's `confirm` ends in `select_item`, which queues the work and hides the menu.
 * Changes to the editor run in spawned tasks, since the code calling the menu may itself be inside
 * an update of the editor. `render` draws only with the menu open, actions to show, a living
 * editor and a known cursor position.
 */
#include "fendrel_component/input/code_action_menu.h"

#include <algorithm>
#include <utility>

#include "fendrel/app/app.h"
#include "fendrel/app/async_context.h"
#include "fendrel/elements/anchored.h"
#include "fendrel/elements/text.h"
#include "fendrel/window/window.h"
#include "fendrel_base/actions/actions.h"
#include "fendrel_base/input/actions.h"
#include "fendrel_component/input/completion_menu.h"
#include "fendrel_component/input/popovers.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component::input::code_action_menu {

using namespace fendrel;
namespace input_actions = fendrel_base::input;

namespace {

DefiniteLength rem(float count) { return DefiniteLength(rems(count)); }

// Run as a spawned task by `hide`. The parameters are taken by value because a coroutine outlives
// the call that starts it, and references could dangle by the time it runs.
Task<void> clear_editor_flag(WeakEntity<EditorState> editor, AsyncApp async) {
  base::Result<void> done = async.update_entity(editor, [](EditorState& state, Context<EditorState>& cx) {
    bool& open = state.extras().context_menu.code_actions_open;
    // A flag already cleared returns before `notify`, which spares the editor a needless redraw.
    if (!open)
      return;
    open = false;
    cx.notify();
  });
  static_cast<void>(done);  // a released editor has nothing to clear
  co_return;
}

// Has its own copy of the item, so the menu may drop or replace its list in the meantime. The
// editor is upgraded inside the window's update; a closed window or a released editor performs
// nothing.
Task<void> perform(WeakEntity<EditorState> editor, CodeActionItem item, AsyncWindowContext async) {
  base::Result<void> done = async.update([&](AnyView&, Window& window, App& app) {
    std::optional<Entity<EditorState>> strong = editor.upgrade();
    if (!strong)
      return;
    strong->update(app,
                   [&](EditorState& state, Context<EditorState>& cx) { state.perform_code_action(item, window, cx); });
  });
  static_cast<void>(done);
  co_return;
}

}  // namespace

// Uses up the row: the children are moved out, so it can be called once per `MenuItem`.
Stateful<Div> MenuItem::selected(bool is_selected) && {
  Div row = div();
  StyleRefinement& s = row.style();
  s.display = Display::Flex;
  s.flex_direction = FlexDirection::Row;
  s.align_items = AlignItems::Center;
  s.gap = {rem(0.5f), rem(0.5f)};
  s.padding = EdgesRefinement<DefiniteLength>::all(rem(0.25f));
  s.text.font_size = rems(0.75f);
  s.text.line_height = DefiniteLength(relative(1.0f));
  s.corner_radii = Corners<AbsoluteLength>::Refinement::all(AbsoluteLength(radius));
  // Hover is the accent at four fifths of its own opacity: an alpha of 1.0 gives 0.8, one of 0.5
  // gives 0.4. The selected row takes the full accent, which keeps the two apart.
  const Hsla hover = accent.with_alpha(accent.a * 0.8f);
  row = auto(std::move(row)).hover([hover](StyleBuilder b) {
    b.style().background = Fill(hover);
    return b;
  });
  if (is_selected) {
    row.style().background = Fill(accent);
    row.style().text.color = accent_foreground;
  }
  Div title = div();
  title.push_child(into_any_element(StyledText(SharedString(item->action.title))));
  row.push_child(into_any_element(std::move(title)));
  for (AnyElement& child : children)
    row.push_child(std::move(child));
  return std::move(row).id(ElementId::integer(ix));
}

std::optional<MenuItem> MenuDelegate::render_item(IndexPath ix, Window&, Cx& cx) {
  // A row past the end gives none, so an index left from a longer list is harmless.
  if (ix.row >= items.size())
    return std::nullopt;
  // The colours are copied into the row because `selected` has no `App` to read the theme from.
  const theme::Theme& theme = theme::Theme::global(cx.app());
  MenuItem row;
  row.item = items[ix.row];
  row.ix = ix.row;
  row.accent = theme.colors.accent_background;
  row.accent_foreground = theme.colors.accent_foreground;
  row.radius = theme.radius;
  return row;
}

void MenuDelegate::confirm(Window& window, Cx& cx) {
  if (selected_index >= items.size())
    return;
  // Sharing the item keeps it alive through the update below, whatever happens to `items` there.
  std::shared_ptr<const CodeActionItem> chosen = items[selected_index];
  std::optional<Entity<CodeActionMenu>> owner = menu.upgrade();
  if (!owner)
    return;
  // This runs inside an update of the list, so `select_item` and `hide` must not update the list
  // themselves.
  owner->update(cx.app(),
                [&](CodeActionMenu& m, Context<CodeActionMenu>& mcx) { m.select_item(*chosen, window, mcx); });
}

CodeActionMenu::CodeActionMenu(WeakEntity<EditorState> editor, Entity<CodeActionList> list,
                               Subscription subscription)
    : m_editor(std::move(editor)), m_list(std::move(list)) {
  m_subscriptions.push_back(std::move(subscription));
}

Entity<CodeActionMenu> CodeActionMenu::make(const Entity<EditorState>& editor, Window& window, App& app) {
  return app.new_entity<CodeActionMenu>([&](Context<CodeActionMenu>& cx) {
    // The delegate gets a weak handle of a menu still under construction; it is upgraded only
    // later, on a confirm.
    Entity<CodeActionList> list = app.new_entity<CodeActionList>([&](Context<CodeActionList>& lcx) {
      return CodeActionList::make(MenuDelegate{{}, cx.weak_entity(), 0}, window, lcx);
    });
    // Subscribes before `list` is moved into the menu; the other way round it would be given an
    // emptied handle.
    Subscription subscription = popovers::subscribe_to_list_events(cx, list);
    return CodeActionMenu(editor.downgrade(), std::move(list), std::move(subscription));
  });
}

void CodeActionMenu::show(std::size_t anchor, std::vector<CodeActionItem> items, Window& window, Cx& cx) {
  // Kept for whoever asks `anchor()`; the menu is placed by the cursor, not by this offset.
  m_anchor = anchor;
  m_open = true;
  m_list.update(cx.app(), [&](CodeActionList& list, Context<CodeActionList>& lcx) {
    std::vector<std::shared_ptr<const CodeActionItem>> shared;
    shared.reserve(items.size());
    for (CodeActionItem& item : items)
      shared.push_back(std::make_shared<const CodeActionItem>(std::move(item)));
    list.delegate_mut().items = std::move(shared);
    // Selects the first row after the items are replaced: index 7 of an earlier list would lie
    // past the end of a new list of three.
    list.set_selected_index(IndexPath{0, 0, 0}, window, lcx);
  });
  cx.notify();
}

void CodeActionMenu::hide(Cx& cx) {
  // Closed at once, so `handle_action` declines from here on, although the editor's flag is
  // cleared only when the task runs.
  m_open = false;
  cx.spawn([editor = m_editor](WeakEntity<CodeActionMenu>, AsyncApp& async) {
      return clear_editor_flag(editor, async);
    }).detach();
  cx.notify();
}

// True means that the menu took the action and the caller should not treat it as the editor's own;
// a closed menu takes nothing.
bool CodeActionMenu::handle_action(const Action& action, Window& window, Cx& cx) {
  if (!m_open)
    return false;
  cx.app().set_propagate_event(true);
  // `partial_eq` compares the flags too: Enter counts with either second flag, but with a true
  // first flag it falls through to the final false. With nothing to choose, Enter is still taken.
  if (action.partial_eq(input_actions::Enter(false, false)) || action.partial_eq(input_actions::Enter(false, true))) {
    const MenuDelegate& delegate = m_list.read(cx.app()).delegate();
    if (delegate.selected_index < delegate.items.size()) {
      std::shared_ptr<const CodeActionItem> chosen = delegate.items[delegate.selected_index];
      select_item(*chosen, window, cx);
    }
    return true;
  }
  if (action.partial_eq(input_actions::Escape())) {
    hide(cx);
    return true;
  }
  if (action.partial_eq(input_actions::MoveUp())) {
    m_list.update(cx.app(), [&](CodeActionList& list, Context<CodeActionList>& lcx) {
      list.on_action_select_prev(fendrel_base::actions::SelectUp(), window, lcx);
    });
    return true;
  }
  if (action.partial_eq(input_actions::MoveDown())) {
    m_list.update(cx.app(), [&](CodeActionList& list, Context<CodeActionList>& lcx) {
      list.on_action_select_next(fendrel_base::actions::SelectDown(), window, lcx);
    });
    return true;
  }
  return false;
}

void CodeActionMenu::select_item(const CodeActionItem& item, Window& window, Cx& cx) {
  // Performing needs a window, hence `spawn_in`. The lambda copies the item, since the reference
  // may be gone when the task starts.
  cx.spawn_in(window, [editor = m_editor, item](WeakEntity<CodeActionMenu>, AsyncWindowContext& async) {
      return perform(editor, item, async);
    }).detach();
  hide(cx);
}

AnyElement CodeActionMenu::render(Window& window, Cx& cx) {
  if (!m_open)
    return into_any_element(Empty{});
  const App& app = cx.app();
  // Sets the flag directly: `hide` would spawn a task and notify in the middle of a draw.
  if (m_list.read(app).delegate().items.empty()) {
    // A menu shown with no actions closes itself at its first draw, quietly.
    m_open = false;
    return into_any_element(Empty{});
  }
  std::optional<Entity<EditorState>> editor = m_editor.upgrade();
  if (!editor)
    return into_any_element(Empty{});
  const EditorState& state = editor->read(app);
  const std::optional<fendrel_base::input::LastLayout>& layout = state.last_layout();
  // Without cursor bounds the menu stays open but undrawn, and appears once a layout has them.
  if (!layout || !layout->cursor_bounds)
    return into_any_element(Empty{});
  // With the cursor at x 300, the input at x 200 and no scroll, left is 300 - 200 - 6 = 94. A
  // window 1000 wide leaves room for the full 320. `stacked` goes unread, as there is no
  // documentation pane.
  const completion_menu::CompletionPlacement at = completion_menu::place_completion_menu(
      layout->cursor_bounds->origin, layout->line_height.value(), state.scroll_handle().offset(),
      state.input_bounds().origin, 320.0f, window.viewport_size().width.value());

  list::list::List<MenuDelegate> list_element(m_list);
  list_element.style().max_size.height = Length(px(480));
  Stateful<Div> box = popovers::editor_popover(ElementId::name(SharedString::from_static("code-action-menu")), app);
  StyleRefinement& s = box.style();
  s.position = Position::Absolute;
  s.inset.left = Length(px(at.left));
  s.inset.top = Length(px(at.top));
  // In a window narrower than the usual minimum, the minimum shrinks with the room and never
  // exceeds the maximum.
  s.min_size.width = Length(px(std::min(completion_menu::k_completion_min_width, at.max_width)));
  s.max_size.width = Length(px(at.max_width));
  box.push_child(into_any_element(std::move(list_element)));
  box = popovers::hide_on_outside_press(std::move(box), cx);
  return into_any_element(deferred(std::move(box)).with_priority(0));
}

}  // namespace fendrel_component::input::code_action_menu
