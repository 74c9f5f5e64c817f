// Go to definition in the code editor: the link under the pointer while
// control is held, the control-click and the action that follow it, and
// the navigation itself (lsp.h).
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "fendrel/app/app.h"
#include "fendrel/app/async_context.h"
#include "fendrel/window/window.h"
#include "fendrel_base/input/base/element/token_chips.h"
#include "fendrel_base/input/base/state.h"
#include "fendrel_base/input/editor/lsp/lsp.h"
#include "fendrel_base/text/link_click.h"

namespace fendrel_base::input {

using fendrel::App;
using fendrel::ByteRange;
using fendrel::Window;

namespace {

using EditorState = InputBaseState<EditorMode>;
using EditorCx = fendrel::Context<EditorState>;
using Links = std::vector<LocationLink>;

// The links of the symbol under the pointer, taken into the editor as the
// answer comes. The frame holds `input` strongly until the job ends; only a
// newer request, which drops it, keeps a stale answer out.
fendrel::Task<base::Result<void>> hover_definition_job(fendrel::Entity<EditorState> input,
                                                       fendrel::Task<base::Result<Links>> request, ByteRange word,
                                                       fendrel::AsyncWindowContext async) {
  base::Result<Links> links = co_await std::move(request);
  if (!links)
    co_return base::failure(links.error().message);
  co_return async.update_window_entity(input, [&](EditorState& state, Window&, EditorCx& cx) {
    HoverDefinition& shown = state.extras().hover_definition;
    if (links->empty()) {
      shown.clear();
    } else {
      ByteRange range = word;
      if (const std::optional<LspRange>& origin = links->front().origin_selection_range)
        range = {position_to_offset(state.text(), origin->start), position_to_offset(state.text(), origin->end)};
      shown.update(range.start, range.end, std::move(*links));
    }
    cx.notify();
  });
}

// The action's answer, followed only while the caret, the text and the
// focus are as they were when it was asked for. The frame keeps the blur
// subscription, which cancels the job, for as long as the job runs.
fendrel::Task<base::Result<void>> go_to_definition_job(fendrel::WeakEntity<EditorState> input,
                                                       fendrel::Task<base::Result<Links>> request, Rope snapshot,
                                                       std::size_t offset, [[maybe_unused]] fendrel::Subscription on_blur,
                                                       fendrel::AsyncWindowContext async) {
  base::Result<Links> links = co_await std::move(request);
  if (!links)
    co_return base::failure(links.error().message);
  co_return async.app().update_in(input, [&](EditorState& state, Window& window, EditorCx& cx) {
    if (state.cursor() != offset || !(state.text() == snapshot) || window.focused() != state.focus_handle().id() ||
        links->empty())
      return;
    go_to_definition(state, links->front(), window, cx);
  });
}

}  // namespace

void HoverDefinition::update(std::size_t start, std::size_t end, std::vector<LocationLink> found) {
  clear();
  range = {start, end};
  links = std::make_shared<const std::vector<LocationLink>>(std::move(found));
}

bool is_web_address(std::string_view uri) { return uri.starts_with("http:") || uri.starts_with("https:"); }

void handle_hover_definition(EditorState& state, std::size_t offset, Window& window, EditorCx& cx) {
  Lsp& lsp = state.extras().lsp;
  if (!lsp.definition_provider)
    return;
  const HoverDefinition& shown = state.extras().hover_definition;
  if (shown.is_shown() && range_holds(state.text(), shown.range, offset))
    return;
  fendrel::Task<base::Result<Links>> request = lsp.definition_provider->definitions(state.text(), offset, window, cx);
  const ByteRange word = word_range(state.text(), offset).value_or(ByteRange{offset, offset});
  lsp.hover_task = cx.spawn_in(window, [input = cx.entity(), request = std::move(request), word](
                                           fendrel::WeakEntity<EditorState>, fendrel::AsyncWindowContext& async) mutable {
    return hover_definition_job(input, std::move(request), word, async);
  });
}

bool handle_click_hover_definition(EditorState& state, const fendrel::MouseDownEvent& event, std::size_t offset,
                                   Window& window, EditorCx& cx) {
  if (!event.modifiers.control || event.modifiers.alt)
    return false;
  const HoverDefinition& shown = state.extras().hover_definition;
  if (!shown.is_shown() || !range_holds(state.text(), shown.range, offset))
    return false;
  // A copy: following the link may clear the list it came from.
  const LocationLink link = shown.links->front();
  go_to_definition(state, link, window, cx);
  return true;
}

std::optional<fendrel::Hitbox> hover_definition_hitbox(const EditorState& state, Window& window) {
  const HoverDefinition& shown = state.extras().hover_definition;
  if (!shown.is_shown())
    return std::nullopt;
  const std::optional<ByteRange> range = clamp_to_text(state.text(), shown.range);
  if (!range)
    return std::nullopt;
  const std::optional<fendrel::Bounds<fendrel::Pixels>> bounds = token_bounds(state, *range);
  if (!bounds)
    return std::nullopt;
  return window.insert_hitbox(*bounds, fendrel::HitboxMode::PassThrough);
}

void on_action_go_to_definition(EditorState& state, Window& window, EditorCx& cx) {
  Lsp& lsp = state.extras().lsp;
  if (!lsp.definition_provider)
    return;
  const std::size_t offset = state.cursor();
  const Rope snapshot = state.text();
  fendrel::Task<base::Result<Links>> request = lsp.definition_provider->definitions(snapshot, offset, window, cx);
  // Losing the focus drops the request: its answer would land elsewhere.
  fendrel::Subscription on_blur = cx.on_blur(state.focus_handle(), window, [](EditorState& s, Window&, EditorCx&) {
    s.extras().lsp.definition_task = Lsp::finished_request();
  });
  lsp.definition_task =
      cx.spawn_in(window, [request = std::move(request), snapshot, offset, on_blur = std::move(on_blur)](
                              fendrel::WeakEntity<EditorState> input, fendrel::AsyncWindowContext& async) mutable {
        return go_to_definition_job(input, std::move(request), snapshot, offset, std::move(on_blur), async);
      });
}

void go_to_definition(EditorState& state, const LocationLink& link, Window& window, EditorCx& cx) {
  const bool web = is_web_address(link.target_uri);
  if (const std::shared_ptr<ShowDocumentHandler> handler = state.extras().lsp.show_document_handler) {
    const ShowDocumentParams params{link.target_uri, web, true, link.target_selection_range};
    if (handler->show_document(params, window, cx))
      return;
  }
  if (web) {
    // Through the one path every clicked link takes, which decides what the
    // desktop may open.
    const fendrel::ClickEvent click{fendrel::ClickEvent::Keyboard{fendrel::ClickKey::Enter, {}}};
    text::handle_link_click(nullptr, fendrel::SharedString(link.target_uri), click, window, cx);
    return;
  }
  const std::size_t start = position_to_offset(state.text(), link.target_selection_range.start);
  const std::size_t end = position_to_offset(state.text(), link.target_selection_range.end);
  state.move_to_with_affinity(start, false, window, cx);
  state.select_to_with_affinity(end, false, cx);
}

}  // namespace fendrel_base::input
