// Completion while typing in the code editor: the trigger after a typed
// change, the request and its answer, and the insertion of a chosen item.
// The menu that shows the items belongs to the host; it reads them from
// `ContextMenuContent`.
#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "base/text.h"
#include "fendrel/app/app.h"
#include "fendrel/app/async_context.h"
#include "fendrel/window/window.h"
#include "fendrel_base/input/base/rope_ext.h"
#include "fendrel_base/input/base/state.h"
#include "fendrel_base/input/editor/editor_extras.h"
#include "fendrel_base/input/editor/lsp/lsp.h"

namespace fendrel_base::input {

using fendrel::ByteRange;
using fendrel::Window;

namespace {

using EditorState = InputBaseState<EditorMode>;
using EditorCx = fendrel::Context<EditorState>;

// Where the caret is for a completion: the end of a composition under way,
// else the head of the first selection.
std::size_t cmp_cursor(const EditorState& state) {
  if (const std::optional<ByteRange>& marked = state.marked_range())
    return marked->end;
  return state.selections().primary().head();
}

// Awaits the source's answer and takes its items into the menu. An error
// counts as no items. Items are shown only while the editor has focus; no
// items close the menu whatever the focus.
fendrel::Task<void> cmp_request_job(fendrel::WeakEntity<EditorState> weak, fendrel::AsyncWindowContext async,
                                    fendrel::Task<base::Result<CompletionResponse>> request) {
  base::Result<CompletionResponse> reply = co_await std::move(request);
  std::vector<CompletionItem> items;
  if (reply)
    items = completion_items(std::move(*reply));
  if (items.empty()) {
    base::Result<void> applied = async.app().update_entity(weak, [](EditorState& state, EditorCx& cx) {
      ContextMenuContent& menu = state.extras().context_menu;
      menu.items.clear();
      menu.completion_open = false;
      ++menu.revision;
      cx.notify();
    });
    static_cast<void>(applied);
    co_return;
  }
  base::Result<void> applied = async.app().update_in(weak, [&](EditorState& state, Window& window, EditorCx& cx) {
    if (window.focused() != state.focus_handle().id())
      return;
    ContextMenuContent& menu = state.extras().context_menu;
    menu.items = std::move(items);
    menu.completion_open = !menu.items.empty();
    ++menu.revision;
    cx.notify();
  });
  static_cast<void>(applied);
}

// The first offset of the line that holds `offset`.
std::size_t cmp_line_start(const Rope& text, std::size_t offset) {
  return position_to_offset(text, Position{offset_to_position(text, offset).line, 0});
}

}  // namespace

template <class M>
void InputBaseState<M>::handle_completion_trigger(ByteRange replaced, std::string_view text, Window& window, Cx& cx)
  requires is_editor_mode<M>
{
  Lsp& lsp = m_extras.lsp;
  // A read-only or disabled editor takes no typing, so it offers nothing to
  // complete.
  if (m_inserting_completion || !lsp.completion_provider || m_disabled || m_readonly)
    return;
  clear_inline_completion(cx);
  schedule_inline_completion(window, cx);

  const std::shared_ptr<CompletionProvider> provider = lsp.completion_provider;
  ContextMenuContent& menu = m_extras.context_menu;
  if (!provider->is_completion_trigger(replaced.end, text, cx.app())) {
    // Whatever was being completed has ended: a later trigger starts a word
    // of its own rather than reaching back to this one's start.
    menu.trigger_offset.reset();
    return;
  }
  const std::size_t cursor = cmp_cursor(*this);
  // A start kept from before is only good while the caret stays on its
  // line, after it.
  if (menu.trigger_offset && (*menu.trigger_offset > cursor || *menu.trigger_offset > m_text.len() ||
                              offset_to_position(m_text, *menu.trigger_offset).line !=
                                  offset_to_position(m_text, cursor).line))
    menu.trigger_offset.reset();
  const std::size_t start = menu.trigger_offset.value_or(replaced.end);
  if (cursor < start) {
    menu.trigger_offset.reset();
    return;
  }
  const ByteRange word = range_from_utf16(range_to_utf16(ByteRange{start, cursor}));
  const std::string typed = m_text.text_in(word.start, word.end);
  menu.trigger_offset = start;
  menu.query = std::string(base::unicode::trim(typed));

  CompletionContext context;
  context.trigger_kind = CompletionTriggerKind::TriggerCharacter;
  context.trigger_character = menu.query;
  fendrel::Task<base::Result<CompletionResponse>> request =
      provider->completions(m_text, cursor, std::move(context), window, cx.app());
  auto shared = std::make_shared<fendrel::Task<base::Result<CompletionResponse>>>(std::move(request));
  m_extras.menu_task =
      cx.spawn_in(window, [shared](fendrel::WeakEntity<EditorState> weak, fendrel::AsyncWindowContext& async) {
        return cmp_request_job(weak, async, std::move(*shared));
      });
}

template <class M>
void InputBaseState<M>::insert_completion(const CompletionItem& item, std::size_t start, std::size_t end,
                                          Window& window, Cx& cx)
  requires is_editor_mode<M>
{
  std::string text;
  ByteRange range;
  if (item.text_edit) {
    if (const TextEdit* edit = std::get_if<TextEdit>(&*item.text_edit)) {
      text = edit->new_text;
      range = byte_range_in(m_text, edit->range);
    } else {
      const InsertReplaceEdit& both = std::get<InsertReplaceEdit>(*item.text_edit);
      text = both.new_text;
      range = byte_range_in(m_text, both.replace);
    }
  } else {
    text = item.insert_text.value_or(item.label);
    // The menu's range runs from where it thinks the word starts; however
    // stale that is, it never reaches back past the caret's line.
    end = clip_offset(m_text, std::min(end, m_text.len()), fendrel::Bias::Left);
    const std::size_t line_start = cmp_line_start(m_text, m_selections.primary().head());
    start = std::max(std::min(start, end), std::min(line_start, end));
    start = clip_offset(m_text, start, fendrel::Bias::Left);
    range = {start, end};
  }
  m_inserting_completion = true;
  const bool programmatic = std::exchange(m_programmatic_input, true);
  replace_text_in_range(range_to_utf16(range), text, window, cx);
  m_programmatic_input = programmatic;
  m_inserting_completion = false;
  // The word is complete: the next trigger starts a new one.
  m_extras.end_completion();
  focus(window, cx.app());
  cx.notify();
}

template void InputBaseState<EditorMode>::handle_completion_trigger(ByteRange, std::string_view, Window&,
                                                                    InputBaseState<EditorMode>::Cx&);
template void InputBaseState<EditorMode>::insert_completion(const CompletionItem&, std::size_t, std::size_t, Window&,
                                                            InputBaseState<EditorMode>::Cx&);

}  // namespace fendrel_base::input
