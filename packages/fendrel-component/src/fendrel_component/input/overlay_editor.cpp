// The code editor's half of the overlays: its four language-server popovers,
// fed from a snapshot of the editor's state on every render, and the routing
// of the editor's navigation keys to the menu that is open.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fendrel/app/app.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_component/input/overlay.h"

namespace fendrel_component::input::overlay {

using namespace fendrel;
using code_action_menu::CodeActionMenu;
using completion_menu::CompletionMenu;
using diagnostic_popover::DiagnosticPopover;
using fendrel_base::input::CodeActionItem;
using fendrel_base::input::CompletionItem;
using fendrel_base::input::ContextMenuContent;
using fendrel_base::input::Hover;
using fendrel_base::input::InputOverlayKind;
using fendrel_base::input::MenuActionHandler;
using hover_popover::HoverPopover;
using EditorState = InputBaseState<EditorMode>;

// The host is looked up anew for each key, so a handler installed before the host existed finds it
// later, and one that outlasts the host simply gets false.
bool route_menu_action(EntityId editor, InputOverlayKind kind, const Action& action, Window& window, App& app) {
  using Registry = InputOverlayRegistry<EditorMode>;
  if (!app.has_global<Registry>())
    return false;
  const auto& hosts = app.global<Registry>().hosts;
  const auto at = hosts.find(editor);
  if (at == hosts.end() || !at->second.host.lsp)
    return false;
  // Own handles: the menu's update may reach the registry again.
  if (kind == InputOverlayKind::CodeActions) {
    Entity<CodeActionMenu> menu = at->second.host.lsp->code_action_menu;
    return menu.update(app, [&](CodeActionMenu& m, Context<CodeActionMenu>& cx) {
      return m.handle_action(action, window, cx);
    });
  }
  // Every kind other than CodeActions ends up here, so a new kind needs its own branch above or
  // its keys go to the completion menu.
  Entity<CompletionMenu> menu = at->second.host.lsp->completion_menu;
  return menu.update(app, [&](CompletionMenu& m, Context<CompletionMenu>& cx) {
    return m.handle_action(action, window, cx);
  });
}

// Runs on each render before it is known whether an overlay is needed, so an editor without a host
// has a handler too.
void OverlayMode<EditorMode>::install_action_handler(const Input& input, App& app) {
  const EntityId id = input.entity_id();
  input.update(app, [id](EditorState& state, Context<EditorState>&) {
    state.extras().menu_action_handler = std::make_shared<const MenuActionHandler>(
        [id](InputOverlayKind kind, const Action& action, Window& window, App& app) {
          return route_menu_action(id, kind, action, window, app);
        });
  });
}

// Cheap enough for every frame: it takes revisions, flags and offsets but neither items nor hover
// text. sync_lsp reads those from the input again, and only when these values show a change.
std::optional<LspSnapshot> OverlayMode<EditorMode>::lsp_snapshot(const Input& input, const App& app) {
  const EditorState& state = input.read(app);
  const ContextMenuContent& menu = state.extras().context_menu;
  LspSnapshot snapshot;
  snapshot.completion_trigger = menu.trigger_offset;
  if (const auto& hover = state.extras().hover_popover)
    snapshot.hover_range = std::pair{hover->range.start, hover->range.end};
  snapshot.completion_revision = menu.revision;
  snapshot.completion_open = menu.completion_open;
  snapshot.code_action_revision = menu.code_actions.revision;
  snapshot.code_action_open = menu.code_actions_open;
  // Shares the state's entry and does not copy it, which lets sync_lsp tell entries apart by
  // pointer.
  snapshot.hovered_diagnostic = state.hovered_diagnostic();
  snapshot.cursor = state.cursor();
  return snapshot;
}

// The "last" values describe closed menus at revision 0. If completion is already open when the
// host is built, its flag differs from false and the first sync_lsp fills the menu in the same
// frame. The hover and diagnostic popovers are left for sync_lsp to make.
std::optional<LspOverlays> OverlayMode<EditorMode>::build_lsp(const Input& input, Window& window, App& app) {
  return LspOverlays{.last_hover_range = std::nullopt,
                     .last_completion_revision = 0,
                     .last_completion_open = false,
                     .last_code_action_revision = 0,
                     .last_code_action_open = false,
                     .completion_menu = CompletionMenu::make(input, window, app),
                     .code_action_menu = CodeActionMenu::make(input, window, app),
                     .hover_popover = std::nullopt,
                     .diagnostic_popover = std::nullopt,
                     .last_diagnostic = nullptr};
}

// Four independent comparisons, each recording the new value before acting on it. Example: with
// completion open at revision 3 and 3 last recorded, nothing happens; at revision 4 the items are
// copied and the menu is shown again.
void OverlayMode<EditorMode>::sync_lsp(LspOverlays& lsp, const Input& input, const LspSnapshot& snapshot,
                                       Window& window, App& app) {
  // 1. Completion.
  if (snapshot.completion_open != lsp.last_completion_open ||
      snapshot.completion_revision != lsp.last_completion_revision) {
    // Recorded for a closing menu as well, so it is hidden once per change and not on every frame.
    lsp.last_completion_open = snapshot.completion_open;
    lsp.last_completion_revision = snapshot.completion_revision;
    // Copied only for an open menu: a closed one drops them unseen.
    std::string query;
    std::vector<CompletionItem> items;
    if (snapshot.completion_open) {
      // This reference points into the editor's state, so query and items are copied before the
      // update below borrows the app mutably.
      const ContextMenuContent& menu = input.read(app).extras().context_menu;
      query = menu.query;
      items = menu.items;
    }
    // Example: a word starts at byte 10 and the cursor is at 12. A menu without a trigger gets 10,
    // or 12 if the snapshot knows no start. When a later revision arrives with the cursor at 13, a
    // trigger still set stays at 10.
    lsp.completion_menu.update(app, [&](CompletionMenu& menu, Context<CompletionMenu>& cx) {
      if (!snapshot.completion_open) {
        menu.hide(cx);
        return;
      }
      // A revision while open keeps where the word started.
      if (!menu.trigger_offset())
        menu.set_trigger_offset(snapshot.completion_trigger.value_or(snapshot.cursor));
      // Trigger and query are set before the menu is shown with the new items. Both moves rely on
      // the callback running once.
      menu.set_query(SharedString(std::move(query)));
      menu.show(snapshot.cursor, std::move(items), window, cx);
    });
  }
  // 2. Code actions.
  if (snapshot.code_action_open != lsp.last_code_action_open ||
      snapshot.code_action_revision != lsp.last_code_action_revision) {
    lsp.last_code_action_open = snapshot.code_action_open;
    lsp.last_code_action_revision = snapshot.code_action_revision;
    // Stays empty for a closed menu, which is hidden without looking at it. This menu takes
    // neither a query nor a trigger offset, just the cursor.
    std::vector<CodeActionItem> actions;
    if (snapshot.code_action_open)
      actions = input.read(app).extras().context_menu.code_actions.items;
    lsp.code_action_menu.update(app, [&](CodeActionMenu& menu, Context<CodeActionMenu>& cx) {
      if (snapshot.code_action_open)
        menu.show(snapshot.cursor, std::move(actions), window, cx);
      else
        menu.hide(cx);
    });
  }
  // 3. Hover: a new answer over the same range keeps the popover shown.
  if (snapshot.hover_range != lsp.last_hover_range) {
    // Example: going from (4, 9) to (12, 15) builds a new popover, and going to no range drops it.
    lsp.last_hover_range = snapshot.hover_range;
    // Text and range are copied out of the state first, because making the popover needs the app
    // mutable.
    std::optional<std::pair<Hover, ByteRange>> shown;
    if (const auto& hover = input.read(app).extras().hover_popover)
      shown.emplace(hover->hover, hover->range);
    if (shown)
      lsp.hover_popover = HoverPopover::make(input, std::move(shown->first), shown->second.start,
                                             shown->second.end, app);
    else
      lsp.hover_popover.reset();
  }
  // 4. Diagnostic, by identity: the state keeps its copy while the pointer
  // stays on one entry, and makes a new one for another entry even when its
  // text is the same.
  if (snapshot.hovered_diagnostic != lsp.last_diagnostic) {
    // Holding the entry keeps it alive, so a new entry cannot be allocated at the old address and
    // be mistaken for it.
    lsp.last_diagnostic = snapshot.hovered_diagnostic;
    if (lsp.last_diagnostic)
      lsp.diagnostic_popover = DiagnosticPopover::make(*lsp.last_diagnostic, input, app);
    else
      lsp.diagnostic_popover.reset();
  }
}

// Call after sync_lsp with the same snapshot. The menus exist for as long as the host does, so the
// snapshot's flags decide whether they are drawn; the hover and diagnostic popovers are drawn
// whenever they exist, and sync_lsp is what removes them. The order of the pushes is the order of
// the elements in the result.
void OverlayMode<EditorMode>::append_popovers(LspOverlays& lsp, const LspSnapshot& snapshot,
                                              std::vector<AnyElement>& out, Window&, App&) {
  if (snapshot.completion_open)
    out.push_back(into_any_element(lsp.completion_menu));
  if (snapshot.code_action_open)
    out.push_back(into_any_element(lsp.code_action_menu));
  if (lsp.hover_popover)
    out.push_back(into_any_element(*lsp.hover_popover));
  if (lsp.diagnostic_popover)
    out.push_back(into_any_element(*lsp.diagnostic_popover));
}

}  // namespace fendrel_component::input::overlay
