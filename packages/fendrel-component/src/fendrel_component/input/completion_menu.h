// A code editor's completion menu: the items its completion source offered
// at the caret, walked with the keyboard or the mouse, with the selected
// item's documentation beside or below the list, the chosen item handed
// back to the editor to insert. It shows the items in the given order and
// asks the source for nothing itself.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "fendrel/action/action.h"
#include "fendrel/app/context.h"
#include "fendrel/element/any_element.h"
#include "fendrel/elements/div.h"
#include "fendrel/entity/entity.h"
#include "fendrel/executor/task.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel_base/input/base/state.h"
#include "fendrel_component/list/list.h"

namespace fendrel_component::input::completion_menu {

using fendrel_base::IndexPath;
using fendrel_base::input::CompletionItem;
using fendrel_base::input::EditorMode;
using fendrel_base::input::InputBaseState;
using EditorState = InputBaseState<EditorMode>;

class CompletionMenu;
struct ContextMenuDelegate;
using CompletionList = list::list::ListState<ContextMenuDelegate>;

// How many bytes of `label` a row highlights: the length of the item's
// filter text when it has one, else of the query, at most the label's,
// and never inside a character (it ends on the boundary at or before).
std::size_t highlight_length(std::string_view label, std::string_view query,
                             const std::optional<std::string>& filter_text);

// The list box's narrowest, in logical pixels.
inline constexpr float k_completion_min_width = 120.0f;

// Where the menu and its documentation go, all in logical pixels. Plain
// value.
struct CompletionPlacement {
  float left = 0;
  float top = 0;
  // The list box's widest.
  float max_width = 0;
  // No room for the documentation beside the list: it goes below, its
  // first line only.
  bool stacked = false;
};

// From the caret's origin and line height, the editor's scroll offset and
// paint origin, the menu width `w` and the viewport width `v`.
CompletionPlacement place_completion_menu(fendrel::Point<fendrel::Pixels> cursor, float line_height,
                                          fendrel::Point<fendrel::Pixels> scroll,
                                          fendrel::Point<fendrel::Pixels> input_origin, float w, float v);

// One row. Consumed by the list, which says whether it is selected.
struct CompletionMenuItem {
  std::vector<fendrel::AnyElement> children;
  fendrel::SharedString query;
  std::shared_ptr<const CompletionItem> item;
  std::size_t ix = 0;
  // The theme colours the row is drawn in, read when the list asks.
  fendrel::Hsla accent;
  fendrel::Hsla accent_foreground;
  fendrel::Hsla highlight;
  fendrel::Hsla muted;
  fendrel::Pixels radius;

  fendrel::Stateful<fendrel::Div> selected(bool selected) &&;
};

// The list's delegate: the items, in the menu's order. With none the list
// shows its own empty look (a centred inbox icon).
struct ContextMenuDelegate {
  std::vector<std::shared_ptr<const CompletionItem>> items;
  fendrel::SharedString query;
  // The owning menu, held weakly: the menu owns the list, which owns this.
  fendrel::WeakEntity<CompletionMenu> menu;
  std::size_t selected_index = 0;

  using Cx = fendrel::Context<CompletionList>;
  std::size_t sections_count(const fendrel::App&) const { return 1; }
  std::size_t items_count(std::size_t section, const fendrel::App&) const { return section == 0 ? items.size() : 0; }
  std::optional<CompletionMenuItem> render_item(IndexPath ix, fendrel::Window& window, Cx& cx);
  void set_selected_index(std::optional<IndexPath> ix, fendrel::Window&, Cx&) { selected_index = ix ? ix->row : 0; }
  fendrel::Task<void> perform_search(std::string_view, fendrel::Window&, Cx&) { return fendrel::Task<void>::ready(); }
  void confirm(fendrel::Window& window, Cx& cx);
};

// One per code editor. Never keeps its editor alive. Main-thread-only.
class CompletionMenu {
 public:
  using Cx = fendrel::Context<CompletionMenu>;

  static fendrel::Entity<CompletionMenu> make(const fendrel::Entity<EditorState>& editor, fendrel::Window& window,
                                              fendrel::App& app);

  const std::optional<std::size_t>& trigger_offset() const { return m_trigger_offset; }
  void set_trigger_offset(std::optional<std::size_t> offset) { m_trigger_offset = offset; }
  const fendrel::SharedString& query() const { return m_query; }
  void set_query(fendrel::SharedString query) { m_query = std::move(query); }
  std::size_t offset() const { return m_offset; }
  bool is_open() const { return m_open; }
  const fendrel::Entity<CompletionList>& list() const { return m_list; }

  // Opens the menu at the caret `offset` over `items`, the first selected.
  void show(std::size_t offset, std::vector<CompletionItem> items, fendrel::Window& window, Cx& cx);
  // Closes the menu and forgets where the word started; the editor's
  // completion flag is cleared after the current update.
  void hide(Cx& cx);
  // Enter (plain or shifted), Escape, MoveUp and MoveDown while open; true
  // when taken.
  bool handle_action(const fendrel::Action& action, fendrel::Window& window, Cx& cx);
  // Hands a copy of `item` to the editor to insert over the word, after
  // the current update, and closes the menu at once.
  void select_item(const CompletionItem& item, fendrel::Window& window, Cx& cx);
  void on_action_up(fendrel::Window& window, Cx& cx);
  void on_action_down(fendrel::Window& window, Cx& cx);

  fendrel::AnyElement render(fendrel::Window& window, Cx& cx);

 private:
  CompletionMenu(fendrel::WeakEntity<EditorState> editor, fendrel::Entity<CompletionList> list,
                 fendrel::Subscription subscription);

  std::optional<std::size_t> m_trigger_offset;
  std::vector<fendrel::Subscription> m_subscriptions;
  fendrel::SharedString m_query;
  fendrel::WeakEntity<EditorState> m_editor;
  fendrel::Entity<CompletionList> m_list;
  std::size_t m_offset = 0;
  bool m_open = false;
};

}  // namespace fendrel_component::input::completion_menu
