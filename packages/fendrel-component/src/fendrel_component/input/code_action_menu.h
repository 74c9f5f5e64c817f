// A code editor's code-action menu: the actions its code-action sources
// offered for the selection, walked with the keyboard or the mouse, the
// chosen one handed back to the editor to perform. The twin of the
// completion menu, without query, trigger offset or documentation.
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
#include "fendrel_base/input/base/state.h"
#include "fendrel_component/list/list.h"

namespace fendrel_component::input::code_action_menu {

using fendrel_base::IndexPath;
using fendrel_base::input::CodeActionItem;
using fendrel_base::input::EditorMode;
using fendrel_base::input::InputBaseState;
using EditorState = InputBaseState<EditorMode>;

class CodeActionMenu;
struct MenuDelegate;
using CodeActionList = list::list::ListState<MenuDelegate>;

// One row: the action's title. Consumed by the list.
struct MenuItem {
  std::vector<fendrel::AnyElement> children;
  std::shared_ptr<const CodeActionItem> item;
  std::size_t ix = 0;
  fendrel::Hsla accent;
  fendrel::Hsla accent_foreground;
  fendrel::Pixels radius;

  fendrel::Stateful<fendrel::Div> selected(bool selected) &&;
};

struct MenuDelegate {
  std::vector<std::shared_ptr<const CodeActionItem>> items;
  // The owning menu, held weakly: the menu owns the list, which owns this.
  fendrel::WeakEntity<CodeActionMenu> menu;
  std::size_t selected_index = 0;

  using Cx = fendrel::Context<CodeActionList>;
  std::size_t sections_count(const fendrel::App&) const { return 1; }
  std::size_t items_count(std::size_t section, const fendrel::App&) const { return section == 0 ? items.size() : 0; }
  std::optional<MenuItem> render_item(IndexPath ix, fendrel::Window& window, Cx& cx);
  void set_selected_index(std::optional<IndexPath> ix, fendrel::Window&, Cx&) { selected_index = ix ? ix->row : 0; }
  fendrel::Task<void> perform_search(std::string_view, fendrel::Window&, Cx&) { return fendrel::Task<void>::ready(); }
  void confirm(fendrel::Window& window, Cx& cx);
};

// One per code editor. Never keeps its editor alive. Main-thread-only.
class CodeActionMenu {
 public:
  using Cx = fendrel::Context<CodeActionMenu>;

  static fendrel::Entity<CodeActionMenu> make(const fendrel::Entity<EditorState>& editor, fendrel::Window& window,
                                              fendrel::App& app);

  std::size_t anchor() const { return m_anchor; }
  bool is_open() const { return m_open; }
  const fendrel::Entity<CodeActionList>& list() const { return m_list; }

  // Opens the menu over `items`, the first selected.
  void show(std::size_t anchor, std::vector<CodeActionItem> items, fendrel::Window& window, Cx& cx);
  // Closes the menu; the editor's code-action flag is cleared after the
  // current update.
  void hide(Cx& cx);
  bool handle_action(const fendrel::Action& action, fendrel::Window& window, Cx& cx);
  // Hands a copy of `item` to the editor to perform after the current
  // update, and closes the menu at once.
  void select_item(const CodeActionItem& item, fendrel::Window& window, Cx& cx);

  fendrel::AnyElement render(fendrel::Window& window, Cx& cx);

 private:
  CodeActionMenu(fendrel::WeakEntity<EditorState> editor, fendrel::Entity<CodeActionList> list,
                 fendrel::Subscription subscription);

  std::vector<fendrel::Subscription> m_subscriptions;
  fendrel::WeakEntity<EditorState> m_editor;
  fendrel::Entity<CodeActionList> m_list;
  std::size_t m_anchor = 0;
  bool m_open = false;
};

}  // namespace fendrel_component::input::code_action_menu
