// Code actions of the code editor: asking every code-action source for the
// first selection's actions (ctrl-.), handing a chosen one back to its
// source, and what the right-click menu may offer.
#include <optional>
#include <utility>
#include <vector>

#include "fendrel/app/app.h"
#include "fendrel/app/async_context.h"
#include "fendrel/window/window.h"
#include "fendrel_base/input/base/state.h"
#include "fendrel_base/input/editor/editor_extras.h"
#include "fendrel_base/input/editor/lsp/lsp.h"

namespace fendrel_base::input {

using fendrel::ByteRange;
using fendrel::Window;

namespace {

using EditorState = InputBaseState<EditorMode>;
using EditorCx = fendrel::Context<EditorState>;
using ActionsRequest = fendrel::Task<base::Result<std::vector<CodeAction>>>;

struct CactAsked {
  fendrel::SharedString id;
  ActionsRequest request;
};

// Asks the sources inside the window, then awaits them in their order; a
// source that fails gives nothing and the others still count. The items
// open the menu only while the editor has focus; no items close it.
fendrel::Task<void> cact_request_job(fendrel::WeakEntity<EditorState> weak, fendrel::AsyncWindowContext async,
                                     std::vector<std::shared_ptr<CodeActionProvider>> providers, ByteRange range) {
  // Asked from the window rather than from inside the editor's update, so
  // that a source may read the editor it is handed.
  base::Result<std::vector<CactAsked>> asked = base::failure("entity released");
  if (std::optional<fendrel::Entity<EditorState>> editor = weak.upgrade()) {
    asked = async.update([&](fendrel::AnyView&, Window& window, fendrel::App& app) {
      std::vector<CactAsked> out;
      out.reserve(providers.size());
      for (const std::shared_ptr<CodeActionProvider>& provider : providers)
        out.push_back({provider->id(), provider->code_actions(*editor, range, window, app)});
      return out;
    });
  }
  if (!asked)
    co_return;
  std::vector<CodeActionItem> items;
  for (CactAsked& one : *asked) {
    base::Result<std::vector<CodeAction>> actions = co_await std::move(one.request);
    if (!actions)
      continue;
    for (CodeAction& action : *actions)
      items.push_back({std::move(action), one.id});
  }
  if (items.empty()) {
    base::Result<void> applied = async.app().update_entity(weak, [](EditorState& state, EditorCx& cx) {
      ContextMenuContent& menu = state.extras().context_menu;
      menu.code_actions.items.clear();
      menu.code_actions_open = false;
      ++menu.code_actions.revision;
      cx.notify();
    });
    static_cast<void>(applied);
    co_return;
  }
  base::Result<void> applied = async.app().update_in(weak, [&](EditorState& state, Window& window, EditorCx& cx) {
    if (window.focused() != state.focus_handle().id())
      return;
    ContextMenuContent& menu = state.extras().context_menu;
    menu.code_actions.items = std::move(items);
    menu.code_actions_open = true;
    ++menu.code_actions.revision;
    cx.notify();
  });
  static_cast<void>(applied);
}

// Runs a chosen action to its end; what it answers is the source's affair.
fendrel::Task<void> cact_perform_job(std::shared_ptr<fendrel::Task<base::Result<void>>> performing) {
  base::Result<void> done = co_await std::move(*performing);
  static_cast<void>(done);
}

}  // namespace

template <class M>
void InputBaseState<M>::handle_code_action_trigger(Window& window, Cx& cx)
  requires is_editor_mode<M>
{
  // Every trigger starts a new request, whatever the flags (the right-click
  // menu greys its entry in a read-only or disabled editor). Without any
  // source the request still goes out, to nobody: it takes the menus' slot
  // from a completion request on its way and closes the code-action menu.
  const CursorSelection& first = m_selections.primary();
  m_extras.menu_task = cx.spawn_in(
      window, [providers = m_extras.lsp.code_action_providers, range = ByteRange{first.start, first.end}](
                  fendrel::WeakEntity<EditorState> weak, fendrel::AsyncWindowContext& async) {
        return cact_request_job(weak, async, providers, range);
      });
}

template <class M>
void InputBaseState<M>::perform_code_action(const CodeActionItem& item, Window& window, Cx& cx)
  requires is_editor_mode<M>
{
  for (const std::shared_ptr<CodeActionProvider>& provider : m_extras.lsp.code_action_providers) {
    if (provider->id() != item.provider_id)
      continue;
    auto performing = std::make_shared<fendrel::Task<base::Result<void>>>(
        provider->perform_code_action(cx.entity(), item.action, true, window, cx.app()));
    cx.spawn_in(window, [performing](fendrel::WeakEntity<EditorState>, fendrel::AsyncWindowContext&) {
        return cact_perform_job(performing);
      }).detach();
    return;
  }
}

template <class M>
void InputBaseState<M>::on_action_toggle_code_actions(const ToggleCodeActions&, Window& window, Cx& cx)
  requires is_editor_mode<M>
{
  handle_code_action_trigger(window, cx);
}

template <class M>
bool InputBaseState<M>::can_go_to_definition() const {
  if constexpr (is_editor_mode<M>)
    return m_extras.lsp.definition_provider != nullptr;
  else
    return false;
}

template <class M>
bool InputBaseState<M>::can_show_code_actions() const {
  if constexpr (is_editor_mode<M>)
    return !m_extras.lsp.code_action_providers.empty();
  else
    return false;
}

template void InputBaseState<EditorMode>::handle_code_action_trigger(Window&, InputBaseState<EditorMode>::Cx&);
template void InputBaseState<EditorMode>::perform_code_action(const CodeActionItem&, Window&,
                                                              InputBaseState<EditorMode>::Cx&);
template void InputBaseState<EditorMode>::on_action_toggle_code_actions(const ToggleCodeActions&, Window&,
                                                                        InputBaseState<EditorMode>::Cx&);
template bool InputBaseState<InputMode>::can_go_to_definition() const;
template bool InputBaseState<TextareaMode>::can_go_to_definition() const;
template bool InputBaseState<EditorMode>::can_go_to_definition() const;
template bool InputBaseState<InputMode>::can_show_code_actions() const;
template bool InputBaseState<TextareaMode>::can_show_code_actions() const;
template bool InputBaseState<EditorMode>::can_show_code_actions() const;

}  // namespace fendrel_base::input
