// The ghost-text suggestion at the code editor's caret: scheduled after
// every typed change, kept only while the caret stays where it was asked
// for and no menu is open, and accepted with Tab.
#include <optional>
#include <string>
#include <utility>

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

// Whether a suggestion asked for at `offset` still fits the editor: the
// caret has not moved and no menu is open.
bool inl_still_wanted(const EditorState& state, std::size_t offset) {
  return state.selections().primary().head() == offset && !state.extras().context_menu.is_open();
}

// Waits out the source's pause, asks it, and shows the first suggestion.
// Every way out before the last step (a moved caret, an open menu, a gone
// editor or window, a failed or empty answer) changes nothing.
fendrel::Task<void> inl_request_job(fendrel::WeakEntity<EditorState> weak, fendrel::AsyncWindowContext async,
                                    std::shared_ptr<CompletionProvider> provider, Rope snapshot, std::size_t offset,
                                    fendrel::Duration delay) {
  co_await async.app().background_executor().timer(delay);
  using Request = fendrel::Task<base::Result<InlineCompletionResponse>>;
  base::Result<std::optional<Request>> asked =
      async.app().update_in(weak, [&](EditorState& state, Window& window, EditorCx& cx) -> std::optional<Request> {
        if (!inl_still_wanted(state, offset))
          return std::nullopt;
        InlineCompletionContext context;
        context.trigger_kind = InlineCompletionTriggerKind::Automatic;
        return provider->inline_completion(snapshot, offset, std::move(context), window, cx.app());
      });
  if (!asked || !*asked)
    co_return;
  Request request = std::move(**asked);
  base::Result<InlineCompletionResponse> reply = co_await std::move(request);
  if (!reply)
    co_return;
  std::vector<InlineCompletionItem> items = inline_completion_items(std::move(*reply));
  if (items.empty())
    co_return;
  base::Result<void> applied = async.app().update_in(weak, [&](EditorState& state, Window&, EditorCx& cx) {
    if (!inl_still_wanted(state, offset))
      return;
    state.extras().inline_completion.text = std::move(items.front().insert_text);
    cx.notify();
  });
  static_cast<void>(applied);
}

}  // namespace

template <class M>
void InputBaseState<M>::schedule_inline_completion(Window& window, Cx& cx)
  requires is_editor_mode<M>
{
  const std::shared_ptr<CompletionProvider> provider = m_extras.lsp.completion_provider;
  if (!provider)
    return;
  const std::size_t offset = m_selections.primary().head();
  const fendrel::Duration delay = provider->inline_completion_debounce();
  m_extras.inline_completion.task =
      cx.spawn_in(window, [provider, snapshot = m_text, offset, delay](fendrel::WeakEntity<EditorState> weak,
                                                                       fendrel::AsyncWindowContext& async) {
        return inl_request_job(weak, async, provider, snapshot, offset, delay);
      });
}

template <class M>
void InputBaseState<M>::clear_inline_completion(Cx& cx)
  requires is_editor_mode<M>
{
  m_extras.inline_completion.clear();
  cx.notify();
}

template <class M>
bool InputBaseState<M>::accept_inline_completion(Window& window, Cx& cx)
  requires is_editor_mode<M>
{
  std::optional<std::string> text = std::exchange(m_extras.inline_completion.text, std::nullopt);
  if (!text)
    return false;
  if (m_disabled || m_readonly) {
    cx.notify();
    return false;
  }
  const std::size_t cursor = m_selections.primary().head();
  // Inserted as the program inserts: no closing bracket is added and no
  // completion is triggered, so accepting asks for nothing new.
  const bool programmatic = std::exchange(m_programmatic_input, true);
  replace_text_in_range(range_to_utf16(ByteRange{cursor, cursor}), *text, window, cx);
  m_programmatic_input = programmatic;
  return true;
}

template void InputBaseState<EditorMode>::schedule_inline_completion(Window&, InputBaseState<EditorMode>::Cx&);
template void InputBaseState<EditorMode>::clear_inline_completion(InputBaseState<EditorMode>::Cx&);
template bool InputBaseState<EditorMode>::accept_inline_completion(Window&, InputBaseState<EditorMode>::Cx&);

}  // namespace fendrel_base::input
