/*
 * Offers completions under the editor's cursor and has the editor replace a range of its text with
 * the chosen one. `show` hands the query and the items to the list and opens the menu; Enter or
 * the delegate's `confirm` leads to `select_item`, which works out the range, queues the insertion
 * and hides the menu. The range runs from the trigger offset, if there is one, to the offset given
 * to `show`, and `hide` forgets the trigger. Each draw places the menu afresh from the last
 * layout, the scroll offset and the window's width, with the selected item's documentation beside
 * or below the list.
 */
#include "fendrel_component/input/completion_menu.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <variant>

#include "fendrel/app/app.h"
#include "fendrel/app/async_context.h"
#include "fendrel/elements/anchored.h"
#include "fendrel/elements/text.h"
#include "fendrel/window/window.h"
#include "fendrel_base/actions/actions.h"
#include "fendrel_base/input/actions.h"
#include "fendrel_component/input/popovers.h"
#include "fendrel_component/label.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component::input::completion_menu {

using namespace fendrel;
namespace input_actions = fendrel_base::input;

namespace {

DefiniteLength rem(float count) { return DefiniteLength(rems(count)); }

// Clears the editor's completion flag after the current update: the menu's
// own callers may be inside an update of the editor.
Task<void> clear_editor_flag(WeakEntity<EditorState> editor, AsyncApp async) {
  base::Result<void> done = async.update_entity(editor, [](EditorState& state, Context<EditorState>& cx) {
    bool& open = state.extras().context_menu.completion_open;
    // `hide` may run when the flag is clear already; then the editor is not notified.
    if (!open)
      return;
    open = false;
    cx.notify();
  });
  static_cast<void>(done);  // a released editor has nothing to clear
  co_return;
}

// Inserts the chosen item in the editor's window after the current update;
// a released editor or a closed window inserts nothing.
Task<void> pick(WeakEntity<EditorState> editor, CompletionItem item, std::size_t start, std::size_t end,
                AsyncWindowContext async) {
  // The editor is upgraded only once the window is known to be there, and the strong handle lasts
  // through the insertion.
  base::Result<void> done = async.update([&](AnyView&, Window& window, App& app) {
    std::optional<Entity<EditorState>> strong = editor.upgrade();
    if (!strong)
      return;
    strong->update(app, [&](EditorState& state, Context<EditorState>& cx) {
      state.insert_completion(item, start, end, window, cx);
    });
  });
  static_cast<void>(done);
  co_return;
}

// The item must have documentation: the optional is read without a test, which `render` makes
// beforehand. Plain text and markup both come back as their bare string, whatever kind the markup
// declares.
std::string documentation_text(const CompletionItem& item) {
  const auto& doc = *item.documentation;
  if (const std::string* plain = std::get_if<std::string>(&doc))
    return *plain;
  return std::get<fendrel_base::input::MarkupContent>(doc).value;
}

}  // namespace

// How many bytes at the start of `label` to colour. Only sizes count: that of `filter_text` if
// present, else that of `query`, cut to the label's. For the label "café" (5 bytes) and a 4-byte
// query, byte 4 is the second half of "é", so the result steps back to 3 and "caf" is coloured. A
// cut at the label's very end needs no such step.
std::size_t highlight_length(std::string_view label, std::string_view query,
                             const std::optional<std::string>& filter_text) {
  std::size_t n = std::min(filter_text ? filter_text->size() : query.size(), label.size());
  // A cut inside a character would draw half of it in each colour.
  while (n > 0 && n < label.size() && (static_cast<unsigned char>(label[n]) & 0xC0) == 0x80)
    --n;
  return n;
}

// Turns the cursor's position into one relative to the input. `w` is the widest the list may be,
// `v` the window's width. `left` is relative to the input, so `origin_x + out.left` is the menu's
// place in the window, which the sums below compare with `v`.
CompletionPlacement place_completion_menu(Point<Pixels> cursor, float line_height, Point<Pixels> scroll,
                                          Point<Pixels> input_origin, float w, float v) {
  CompletionPlacement out;
  // The menu starts 6 pixels left of the cursor and 4 below its line: with a line height of 20,
  // `top` is 24 below the cursor's top.
  out.left = cursor.x.value() + scroll.x.value() - input_origin.x.value() - 6.0f;
  out.top = cursor.y.value() + scroll.y.value() - input_origin.y.value() + (line_height + 4.0f);
  // The room is the window's, to the right of where the menu starts: an
  // editor that does not start at the window's left edge would otherwise
  // have its menu run off the window. With less room than the narrowest
  // menu, the menu moves left to end at the window's edge, never past its
  // left edge.
  const float origin_x = input_origin.x.value();
  float room = v - (origin_x + out.left);
  // If the room is 30 short of the minimum, the menu moves 30 to the left and the room is measured
  // again. The bound `-origin_x` is the window's left edge, seen from the input.
  if (room < k_completion_min_width) {
    out.left = std::max(out.left - (k_completion_min_width - room), -origin_x);
    room = v - (origin_x + out.left);
  }
  // A NaN room would pass through `min` and `max` unchanged, so it is caught here and gives the
  // full `w`. Otherwise the width lies between 0 and `w`.
  out.max_width = std::isnan(room) ? w : std::max(std::min(room, w), 0.0f);
  // Side by side needs two panes of `w` with 4 pixels after each. From x 294 with `w` 320 that
  // ends at 942: a window of 1000 puts them next to each other, one of 900 stacks them.
  out.stacked = (origin_x + out.left) + w + 4.0f + w + 4.0f > v;
  return out;
}

// Uses up the row, whose children are moved into the element.
Stateful<Div> CompletionMenuItem::selected(bool is_selected) && {
  const std::string& label = item->label;
  const std::size_t n = highlight_length(label, query.view(), item->filter_text);
  // An item that does not say whether it is deprecated counts as current.
  const bool deprecated = item->deprecated.value_or(false);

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
  if (deprecated)
    s.text.strikethrough = StrikethroughStyle{px(1), std::nullopt};
  const Hsla hover = accent.with_alpha(accent.a * 0.8f);
  // The row is moved into a temporary first, so what `hover` returns does not refer to the row
  // being assigned.
  row = auto(std::move(row)).hover([hover](StyleBuilder b) {
    b.style().background = Fill(hover);
    return b;
  });
  if (is_selected) {
    row.style().background = Fill(accent);
    row.style().text.color = accent_foreground;
  }

  Div name = div();
  std::vector<HighlightedRange> marks;
  // With nothing to colour, no range is added, rather than an empty one.
  if (n > 0) {
    HighlightStyle blue;
    blue.color = highlight;
    marks.push_back({{0, n}, blue});
  }
  name.push_child(into_any_element(StyledText(SharedString(label)).with_highlights(std::move(marks))));
  row.push_child(into_any_element(std::move(name)));
  // The detail sets its own colour, so it stays muted on a selected row while the name takes the
  // accent's foreground.
  if (item->detail) {
    label::Label detail{SharedString(*item->detail)};
    detail.style().text.color = muted;
    detail.style().text.font_style = FontStyle::Italic;
    if (deprecated)
      detail.style().text.strikethrough = StrikethroughStyle{px(1), std::nullopt};
    row.push_child(into_any_element(std::move(detail)));
  }
  for (AnyElement& child : children)
    row.push_child(std::move(child));
  return std::move(row).id(ElementId::integer(ix));
}

std::optional<CompletionMenuItem> ContextMenuDelegate::render_item(IndexPath ix, Window&, Cx& cx) {
  // An index past the end, perhaps from a list since replaced, draws no row.
  if (ix.row >= items.size())
    return std::nullopt;
  const theme::Theme& theme = theme::Theme::global(cx.app());
  // The row carries the query, the item and the colours, since `selected` can reach neither the
  // delegate nor the theme.
  CompletionMenuItem row;
  row.query = query;
  row.item = items[ix.row];
  row.ix = ix.row;
  row.accent = theme.colors.accent_background;
  row.accent_foreground = theme.colors.accent_foreground;
  row.highlight = theme.colors.base_blue;
  row.muted = theme.colors.muted_foreground;
  row.radius = theme.radius;
  return row;
}

void ContextMenuDelegate::confirm(Window& window, Cx& cx) {
  if (selected_index >= items.size())
    return;
  // A share of the item, so it outlives a change to `items` while the menu handles the choice.
  std::shared_ptr<const CompletionItem> chosen = items[selected_index];
  std::optional<Entity<CompletionMenu>> owner = menu.upgrade();
  if (!owner)
    return;
  // The list is being updated while this runs, so the path through `select_item` has to leave the
  // list alone, as it does now.
  owner->update(cx.app(), [&](CompletionMenu& m, Context<CompletionMenu>& mcx) { m.select_item(*chosen, window, mcx); });
}

CompletionMenu::CompletionMenu(WeakEntity<EditorState> editor, Entity<CompletionList> list, Subscription subscription)
    : m_editor(std::move(editor)), m_list(std::move(list)) {
  m_subscriptions.push_back(std::move(subscription));
}

Entity<CompletionMenu> CompletionMenu::make(const Entity<EditorState>& editor, Window& window, App& app) {
  return app.new_entity<CompletionMenu>([&](Context<CompletionMenu>& cx) {
    Entity<CompletionList> list = app.new_entity<CompletionList>([&](Context<CompletionList>& lcx) {
      // The weak handle avoids a cycle: the menu owns the list, and the list owns this delegate.
      return CompletionList::make(ContextMenuDelegate{{}, SharedString(), cx.weak_entity(), 0}, window, lcx);
    });
    // Needs `list` before the next line moves it away; the menu then holds the subscription for
    // its own lifetime.
    Subscription subscription = popovers::subscribe_to_list_events(cx, list);
    return CompletionMenu(editor.downgrade(), std::move(list), std::move(subscription));
  });
}

void CompletionMenu::show(std::size_t offset, std::vector<CompletionItem> items, Window& window, Cx& cx) {
  m_offset = offset;
  m_open = true;
  // The query has to be set before `show`: the rows colour their labels by the copy taken here.
  const SharedString query = m_query;
  m_list.update(cx.app(), [&](CompletionList& list, Context<CompletionList>& lcx) {
    std::size_t widest = 0;
    std::size_t widest_len = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
      const std::size_t len = items[i].label.size() + (items[i].detail ? items[i].detail->size() : 0);
      // On a tie the later row wins: lengths 5, 9, 9 give index 2.
      if (i == 0 || len >= widest_len) {
        widest = i;
        widest_len = len;
      }
    }
    ContextMenuDelegate& delegate = list.delegate_mut();
    delegate.query = query;
    std::vector<std::shared_ptr<const CompletionItem>> shared;
    shared.reserve(items.size());
    for (CompletionItem& item : items)
      shared.push_back(std::make_shared<const CompletionItem>(std::move(item)));
    delegate.items = std::move(shared);
    // Both indices are set after the new items are in place, so they refer to this list and not to
    // the last one.
    list.set_selected_index(IndexPath{0, 0, 0}, window, lcx);
    list.set_item_to_measure_index(IndexPath{0, widest, 0}, window, lcx);
  });
  cx.notify();
}

void CompletionMenu::hide(Cx& cx) {
  m_open = false;
  // The next completion must start afresh: a trigger left here would make its insertion replace
  // text from the old start.
  m_trigger_offset.reset();
  // The task gets its own weak handle of the editor, so neither this call nor the menu has to last
  // until it runs.
  cx.spawn([editor = m_editor](WeakEntity<CompletionMenu>, AsyncApp& async) {
      return clear_editor_flag(editor, async);
    }).detach();
  cx.notify();
}

// Returns whether the menu took the action; a closed menu takes none, and the keys keep their
// meaning in the editor.
bool CompletionMenu::handle_action(const Action& action, Window& window, Cx& cx) {
  if (!m_open)
    return false;
  // While the menu is open the event is left free to go on, even for an action the menu takes; the
  // return value alone tells the caller.
  cx.app().set_propagate_event(true);
  // Enter is matched flags and all: the second may be either, the first must be false.
  if (action.partial_eq(input_actions::Enter(false, false)) || action.partial_eq(input_actions::Enter(false, true))) {
    const ContextMenuDelegate& delegate = m_list.read(cx.app()).delegate();
    // An empty list has no item to insert, yet Enter is still reported as taken and adds no line
    // break through the caller.
    if (delegate.selected_index < delegate.items.size()) {
      std::shared_ptr<const CompletionItem> chosen = delegate.items[delegate.selected_index];
      select_item(*chosen, window, cx);
    }
    return true;
  }
  if (action.partial_eq(input_actions::Escape())) {
    hide(cx);
    return true;
  }
  if (action.partial_eq(input_actions::MoveUp())) {
    on_action_up(window, cx);
    return true;
  }
  if (action.partial_eq(input_actions::MoveDown())) {
    on_action_down(window, cx);
    return true;
  }
  return false;
}

void CompletionMenu::select_item(const CompletionItem& item, Window& window, Cx& cx) {
  // If completion was triggered at 10 and `show` got 13, the range is 10 to 13 and the typed part
  // is replaced. Without a trigger offset it is 13 to 13, a plain insertion.
  const std::size_t start = m_trigger_offset.value_or(m_offset);
  const std::size_t end = m_offset;
  // The range and the item are copied into the task before `hide` resets the trigger offset;
  // swapping the two would lose the start.
  cx.spawn_in(window, [editor = m_editor, item, start, end](WeakEntity<CompletionMenu>, AsyncWindowContext& async) {
      return pick(editor, item, start, end, async);
    }).detach();
  hide(cx);
}

void CompletionMenu::on_action_up(Window& window, Cx& cx) {
  // The list's handler is called directly, not dispatched, so the keyboard focus can stay in the
  // editor while the list is walked.
  m_list.update(cx.app(), [&](CompletionList& list, Context<CompletionList>& lcx) {
    list.on_action_select_prev(fendrel_base::actions::SelectUp(), window, lcx);
  });
}

void CompletionMenu::on_action_down(Window& window, Cx& cx) {
  m_list.update(cx.app(), [&](CompletionList& list, Context<CompletionList>& lcx) {
    list.on_action_select_next(fendrel_base::actions::SelectDown(), window, lcx);
  });
}

AnyElement CompletionMenu::render(Window& window, Cx& cx) {
  if (!m_open)
    return into_any_element(Empty{});
  const App& app = cx.app();
  const ContextMenuDelegate& delegate = m_list.read(app).delegate();
  if (delegate.items.empty()) {
    // Nothing to choose from: only closed. The completion goes on (its
    // start and the editor's flag stay) until the next hide, so that the
    // items of a later answer still replace from where it began.
    m_open = false;
    return into_any_element(Empty{});
  }
  std::optional<Entity<EditorState>> editor = m_editor.upgrade();
  if (!editor)
    return into_any_element(Empty{});
  const EditorState& state = editor->read(app);
  const std::optional<fendrel_base::input::LastLayout>& layout = state.last_layout();
  // No layout or no cursor in it: the menu keeps its state and is drawn once there is a place for
  // it.
  if (!layout || !layout->cursor_bounds)
    return into_any_element(Empty{});

  // The width limit is the editor's own setting, read at each draw, so a change shows the next
  // time.
  const float w = state.extras().lsp.completion_menu_limit.value();
  const CompletionPlacement at =
      place_completion_menu(layout->cursor_bounds->origin, layout->line_height.value(),
                            state.scroll_handle().offset(), state.input_bounds().origin, w,
                            window.viewport_size().width.value());

  // A copy, because it may be shortened below and is moved into the pane at the end.
  std::optional<std::string> doc;
  if (delegate.selected_index < delegate.items.size() && delegate.items[delegate.selected_index]->documentation) {
    doc = documentation_text(*delegate.items[delegate.selected_index]);
    // Below the list there is little height to spare, so only the first line is kept: "Adds
    // two.\nReturns the sum." becomes "Adds two."
    if (at.stacked)
      if (std::size_t newline = doc->find('\n'); newline != std::string::npos)
        doc->resize(newline);
  }

  list::list::List<ContextMenuDelegate> list_element(m_list);
  list_element.style().max_size.height = Length(px(240));
  Stateful<Div> box = popovers::editor_popover(ElementId::name(SharedString::from_static("completion-menu")), app);
  // Bounded by the room, so that the minimum never exceeds the maximum in a very narrow window.
  box.style().min_size.width = Length(px(std::min(k_completion_min_width, at.max_width)));
  box.style().max_size.width = Length(px(at.max_width));
  box.push_child(into_any_element(std::move(list_element)));

  Div container = div();
  StyleRefinement& s = container.style();
  s.position = Position::Absolute;
  s.inset.left = Length(px(at.left));
  s.inset.top = Length(px(at.top));
  s.display = Display::Flex;
  s.flex_direction = at.stacked ? FlexDirection::Column : FlexDirection::Row;
  // The same 4 pixels that `place_completion_menu` counts between the panes; changing one calls
  // for changing the other.
  s.gap = {DefiniteLength(px(4)), DefiniteLength(px(4))};
  s.align_items = AlignItems::Start;
  container.push_child(into_any_element(std::move(box)));
  if (doc) {
    Stateful<Div> pane = popovers::editor_popover(ElementId::name(SharedString::from_static("completion-menu")), app);
    // Below the list the pane has the list's room, no more.
    pane.style().size.width = Length(px(at.max_width));
    pane.style().padding.left = rem(0.5f);
    pane.style().padding.right = rem(0.5f);
    pane.push_child(into_any_element(
        popovers::render_markdown(SharedString::from_static("doc"), SharedString(std::move(*doc)), window, app)));
    Div holder = div();
    holder.push_child(into_any_element(std::move(pane)));
    container.push_child(into_any_element(std::move(holder)));
  }
  // Wraps the container and not just the list, so a press in the documentation counts as inside
  // and leaves the menu open.
  container = popovers::hide_on_outside_press(std::move(container), cx);
  return into_any_element(deferred(std::move(container)).with_priority(0));
}

}  // namespace fendrel_component::input::completion_menu
