// The hover request of the code editor and the hiding of the hover and the
// definition link (lsp.h).
#include <chrono>
#include <optional>
#include <utility>

#include "fendrel/app/app.h"
#include "fendrel/app/async_context.h"
#include "fendrel/window/window.h"
#include "fendrel_base/input/base/state.h"
#include "fendrel_base/input/editor/lsp/lsp.h"

namespace fendrel_base::input {

using fendrel::App;
using fendrel::ByteRange;
using fendrel::Window;

namespace {

using EditorState = InputBaseState<EditorMode>;
using EditorCx = fendrel::Context<EditorState>;

// How long the pointer rests before a first hover is asked for.
constexpr fendrel::Duration k_hover_delay = std::chrono::milliseconds(150);

// Waits when nothing is shown yet, asks the source inside the window and
// takes the answer into the editor. A released editor, a gone window and a
// failed answer change nothing.
fendrel::Task<base::Result<void>> hover_job(fendrel::WeakEntity<EditorState> input, Rope snapshot, std::size_t offset,
                                            ByteRange word, bool shown, std::shared_ptr<HoverProvider> provider,
                                            fendrel::AsyncWindowContext async) {
  // `shown` dates from the time of the request. A newer request drops this task, so while nothing
  // is shown a moving pointer restarts the wait and the source is asked only about the place where
  // it rests.
  if (!shown)
    co_await async.app().background_executor().timer(k_hover_delay);
  // Two layers can fail: the outer result when the editor or the window is gone, the inner one
  // when the source has no answer to give. The update only starts the request; waiting for it
  // comes afterwards, outside the update.
  base::Result<fendrel::Task<base::Result<std::optional<Hover>>>> asked =
      async.app().update_in(input, [&](EditorState&, Window& window, EditorCx& cx) {
        return provider->hover(snapshot, offset, window, cx.app());
      });
  if (!asked)
    co_return base::failure(asked.error().message);
  fendrel::Task<base::Result<std::optional<Hover>>> request = std::move(*asked);
  base::Result<std::optional<Hover>> answer = co_await std::move(request);
  if (!answer)
    co_return base::failure(answer.error().message);
  base::Result<void> applied = async.app().update_in(input, [&](EditorState& state, Window&, EditorCx& cx) {
    std::optional<HoverPopoverState>& popover = state.extras().hover_popover;
    // An answer without a hover is still a success and closes the popover shown before, whereas a
    // failure leaves that one up.
    if (!*answer) {
      popover.reset();
    } else {
      ByteRange range = word;
      if ((*answer)->range)
        range = {position_to_offset(state.text(), (*answer)->range->start),
                 position_to_offset(state.text(), (*answer)->range->end)};
      popover = HoverPopoverState{std::move(**answer), range, std::nullopt};
    }
    cx.notify();
  });
  co_return applied;
}

}  // namespace

bool range_holds(const Rope& text, ByteRange range, std::size_t offset) {
  const std::optional<ByteRange> current = clamp_to_text(text, range);
  // For the range 4..7 the offsets 4, 5 and 6 are held and 7 is not; an empty range holds none.
  return current && current->start <= offset && offset < current->end;
}

void handle_hover_popover(EditorState& state, std::size_t offset, Window& window, EditorCx& cx) {
  Lsp& lsp = state.extras().lsp;
  if (state.selecting() || !lsp.hover_provider)
    return;
  const std::optional<HoverPopoverState>& popover = state.extras().hover_popover;
  if (popover && range_holds(state.text(), popover->range, offset))
    return;
  // Off any word the range is empty, so unless the answer brings its own range, range_holds never
  // matches it and the next move asks again.
  const ByteRange word = word_range(state.text(), offset).value_or(ByteRange{offset, offset});
  // The snapshot keeps `offset` together with the text it was measured in through the wait, and
  // the captured provider stays alive even if the editor's source is replaced meanwhile.
  lsp.hover_task = cx.spawn_in(window, [snapshot = state.text(), offset, word, shown = popover.has_value(),
                                        provider = lsp.hover_provider](fendrel::WeakEntity<EditorState> input,
                                                                       fendrel::AsyncWindowContext& async) {
    return hover_job(input, snapshot, offset, word, shown, provider, async);
  });
}

void hide_hover(EditorState& state, EditorCx& cx) {
  EditorExtras& extras = state.extras();
  // Read before the clearing below, which would make it false.
  const bool shown = extras.hover_popover.has_value() || extras.hover_definition.is_shown();
  extras.hover_definition.clear();
  extras.hover_popover.reset();
  // Dropped even when nothing is shown, or a request still waiting could open a hover after the
  // hiding.
  extras.lsp.hover_task = Lsp::finished_request();
  if (shown)
    cx.notify();
}

}  // namespace fendrel_base::input
