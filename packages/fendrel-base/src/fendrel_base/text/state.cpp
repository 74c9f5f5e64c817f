// The rich-text view's state: updates, appends, streaming and applying the
// parser's results.
#include "fendrel_base/text/state.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>

#include "base/panic.h"
#include "fendrel/app/app.h"
#include "fendrel/app/async_context.h"
#include "fendrel/keymap/binding.h"
#include "fendrel_base/input/actions.h"

namespace fendrel_base::text::state {

using namespace fendrel;

namespace {

// Whether a line of `tail`, after leading white space, starts with "[" and
// holds "]:": a possible link definition, which can change earlier blocks.
bool state_tail_may_define(std::string_view tail) {
  std::size_t at = 0;
  while (at <= tail.size()) {
    const std::size_t line_feed = tail.find('\n', at);
    std::string_view line = tail.substr(at, line_feed == std::string_view::npos ? std::string_view::npos
                                                                                  : line_feed - at);
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    const std::size_t first = line.find_first_not_of(" \t\f\v\r\n");
    if (first != std::string_view::npos && line[first] == '[' && line.find("]:", first) != std::string_view::npos)
      return true;
    if (line_feed == std::string_view::npos)
      break;
    at = line_feed + 1;
  }
  return false;
}

// Receives the parser's results and applies each in an update of the view.
// A released view drops them; the loop ends when the parser has gone.
Task<void> state_apply_results(WeakEntity<TextViewState> weak, AsyncApp async, Receiver<ParsedUpdate> results) {
  while (true) {
    std::optional<ParsedUpdate> update = co_await results.recv();
    if (!update)
      co_return;
    auto applied = async.update_entity(weak, [&](TextViewState& state, Context<TextViewState>& cx) {
      state.apply_update(std::move(*update), cx);
    });
    static_cast<void>(applied);
  }
}

}  // namespace

TextViewState::TextViewState(bool is_html, std::string_view text, Context<TextViewState>& cx)
    : m_focus_handle(cx.app().focus_handles()),
      m_selection_adapter(cx.weak_entity(), cx.app()),
      m_list_state(ListState(0, ListGravity::Top, px(1000)).measure_all_items()),
      m_markdown_extensions(std::make_shared<const MarkdownExtensions>()),
      m_text(text),
      m_entity_id(cx.entity_id()),
      m_is_html(is_html) {
  start_pipeline(cx);
  increment_update(m_text, false, cx);
}

Entity<TextViewState> TextViewState::create(App& app, bool is_html, std::string_view text) {
  return app.new_entity<TextViewState>(
      [&](Context<TextViewState>& cx) { return TextViewState(is_html, text, cx); });
}

void TextViewState::start_pipeline(Context<TextViewState>& cx) {
  auto [options_tx, options_rx] = channel<UpdateOptions>();
  auto [result_tx, result_rx] = channel<ParsedUpdate>();
  m_update_tx = std::move(options_tx);
  m_apply_task = cx.spawn([results = std::move(result_rx)](WeakEntity<TextViewState> weak, AsyncApp& async) mutable {
    return state_apply_results(std::move(weak), async, std::move(results));
  });
  UpdateFuture future{ParserContent{}, std::move(options_rx), std::move(result_tx), m_is_html};
  m_parse_task = cx.app().background_executor().spawn(
      [future = std::move(future)]() mutable { return run_parser(std::move(future)); });
  m_parser_failed = false;
}

void TextViewState::set_text(std::string_view text, Context<TextViewState>& cx) {
  if (text == m_text)
    return;
  if (text.starts_with(m_text)) {
    extend_text(text.substr(m_text.size()), cx);
    return;
  }
  if (m_stream_fade.active())
    m_stream_fade.mark_replaced();
  m_text.assign(text);
  m_error.reset();
  increment_update(m_text, false, cx);
}

void TextViewState::append_text(std::string_view delta, Context<TextViewState>& cx) {
  if (delta.empty())
    return;
  extend_text(delta, cx);
}

void TextViewState::extend_text(std::string_view delta, Context<TextViewState>& cx) {
  const std::size_t old_length = m_text.size();
  bool append = !m_is_html && !m_error && !m_text.empty();
  if (append) {
    const std::size_t last_line_feed = m_text.rfind('\n');
    const std::size_t last_line = last_line_feed == std::string::npos ? 0 : last_line_feed + 1;
    std::string tail = m_text.substr(last_line);
    tail += delta;
    append = !state_tail_may_define(tail);
  }
  if (m_stream_fade.active())
    m_stream_fade.merge_appended(old_length);
  m_text += delta;
  if (append) {
    increment_update(std::string(delta), true, cx);
    return;
  }
  m_error.reset();
  increment_update(m_text, false, cx);
}

void TextViewState::set_streaming(bool streaming, Context<TextViewState>& cx) {
  if (streaming == m_streaming)
    return;
  m_streaming = streaming;
  if (!streaming || m_parser_failed) {
    increment_update(m_text, false, cx);
    return;
  }
  ++m_generation;
  UpdateOptions options;
  options.extensions = m_markdown_extensions;
  options.generation = m_generation;
  options.append = true;
  options.streaming = true;
  options.kind = UpdateKind::Append;
  static_cast<void>(m_update_tx->send(std::move(options)));
}

void TextViewState::set_markdown_extensions(std::shared_ptr<const MarkdownExtensions> extensions,
                                            Context<TextViewState>& cx) {
  if (!extensions || extensions == m_markdown_extensions ||
      (extensions->revision != 0 && extensions->revision == m_markdown_extensions->revision))
    return;
  const bool same = m_markdown_extensions->has_same_parser_configuration(*extensions);
  m_markdown_extensions = std::move(extensions);
  if (!m_is_html && !same)
    increment_update(m_text, false, cx);
}

void TextViewState::increment_update(std::string text, bool append, Context<TextViewState>& cx) {
  if (m_parser_failed) {
    // A new parser knows nothing of the old content: it reads everything.
    start_pipeline(cx);
    if (append) {
      append = false;
      text = m_text;
    }
  }
  ++m_generation;
  bool sync = false;
  if (!append) {
    m_last_replace_generation = m_generation;
    ++m_content_epoch;
    sync = text.size() <= k_sync_parse_limit;
  }
  UpdateOptions options;
  options.text = std::move(text);
  options.extensions = m_markdown_extensions;
  options.generation = m_generation;
  options.append = append;
  options.streaming = m_streaming;
  options.kind = append ? UpdateKind::Append : sync ? UpdateKind::SyncReplace : UpdateKind::AsyncReplace;
  if (!sync) {
    static_cast<void>(m_update_tx->send(std::move(options)));
    return;
  }

  base::Result<ParsedContent> result = base::failure(std::string(k_unreadable_text));
  try {
    result = parse_content(m_is_html, ParsedContent{}, options);
  } catch (const base::Panic&) {
    // Recorded by the panic hook; the view shows that the text was not read.
  }
  if (result) {
    keep_list_through_recount(0, result->document);
    reconcile_highlights(*result, m_generation, false);
    show_content(std::move(*result), m_generation, cx.app().background_executor().now());
    if (m_list_state.len() > 0)
      m_list_state.remeasure_items_with_scroll_anchor(0, m_list_state.len());
    if (!m_window_selection)
      clear_selection(cx.app());
  } else {
    m_stream_fade.drop_pending();
    m_error = SharedString(result.error().message);
  }
  static_cast<void>(m_update_tx->send(std::move(options)));
  cx.notify();
}

void TextViewState::splice_appended_blocks(std::size_t kept, std::size_t new_count) {
  const std::size_t old_count = m_content.document.blocks->size();
  if (old_count == 0 || new_count <= old_count)
    return;
  if (m_list_state.len() != old_count)
    return;
  const std::size_t same = std::min(kept, old_count - 1);
  m_list_state.remeasure_items_with_scroll_anchor(same, old_count);
  m_list_state.splice(old_count, old_count, new_count - old_count);
}

void TextViewState::keep_list_through_recount(std::size_t kept, const ParsedDocument& next) {
  const std::vector<BlockNode>& shown = *m_content.document.blocks;
  const std::size_t old_count = shown.size();
  kept = std::min(kept, old_count);
  const std::size_t new_count = kept + next.blocks->size();
  if (old_count == 0 || new_count == old_count || m_list_state.len() != old_count)
    return;
  // The leading blocks that read the same bytes at the same place in both
  // texts are the blocks the reader already saw: their items stay, and with
  // them the reader's place when it lies among them.
  const std::string_view old_source = m_content.document.source.view();
  const std::string_view new_source = next.source.view();
  const auto read = [](std::string_view source, const std::optional<Span>& span) -> std::optional<std::string_view> {
    if (!span || span->start > span->end || span->end > source.size())
      return std::nullopt;
    return source.substr(span->start, span->end - span->start);
  };
  const std::size_t limit = std::min(old_count, new_count);
  std::size_t same = 0;
  while (same < limit) {
    const BlockNode& after = same < kept ? shown[same] : (*next.blocks)[same - kept];
    const std::optional<Span> before_span = shown[same].span();
    const std::optional<Span> after_span = after.span();
    const std::optional<std::string_view> before_text = read(old_source, before_span);
    const std::optional<std::string_view> after_text = read(new_source, after_span);
    if (!before_text || !after_text || *before_span != *after_span || *before_text != *after_text)
      break;
    ++same;
  }
  // Nothing the reader saw holds: the render starts the list afresh.
  if (same == 0)
    return;
  // The last kept block may have become the last one or stopped being it,
  // which changes the gap below it.
  m_list_state.remeasure_items_with_scroll_anchor(same - 1, same);
  // The new items take the replaced items' mean height as their estimate
  // until layout measures them: a wheel step before the next layout is
  // clamped to the list's height, which would otherwise have lost them.
  const std::size_t count = new_count - same;
  if (count == 0) {
    m_list_state.splice(same, old_count, 0);
    return;
  }
  const ListItems items = m_list_state.items();
  const auto height_before = [&](std::size_t ix) {
    return items.seek<ListPosition>(ListCount{ix}, Bias::Right).start.second.value;
  };
  const float replaced = height_before(old_count) - height_before(same);
  m_list_state.splice_estimated(same, old_count, count, Pixels(replaced / static_cast<float>(count)));
}

std::shared_ptr<const std::vector<BlockNode>> TextViewState::splice_blocks(std::size_t kept,
                                                                           const std::vector<BlockNode>& after) {
  const std::vector<BlockNode>& current = *m_content.document.blocks;
  kept = std::min(kept, current.size());
  // In place when nobody else holds the list: the view's own copy and the
  // shown content are its only holders.
  if (!m_own_blocks || m_own_blocks != m_content.document.blocks || m_own_blocks.use_count() != 2) {
    auto copy = std::make_shared<std::vector<BlockNode>>();
    copy->reserve(kept + after.size());
    copy->insert(copy->end(), current.begin(), current.begin() + static_cast<std::ptrdiff_t>(kept));
    m_own_blocks = std::move(copy);
  } else {
    // The replaced blocks stay alive until the new content is shown: the
    // fade and the highlights compare the new tail with them.
    const auto first_replaced = m_own_blocks->begin() + static_cast<std::ptrdiff_t>(kept);
    m_replaced_tail.assign(std::make_move_iterator(first_replaced), std::make_move_iterator(m_own_blocks->end()));
    m_own_blocks->erase(first_replaced, m_own_blocks->end());
    m_spliced_kept = kept;
  }
  m_own_blocks->insert(m_own_blocks->end(), after.begin(), after.end());
  return m_own_blocks;
}

void TextViewState::apply_update(ParsedUpdate update, Context<TextViewState>& cx) {
  if (update.parser_failed) {
    // Shown whatever its generation: the updates after it went to a parser
    // that had ended, so the view waits for the next text.
    m_parser_failed = true;
  } else {
    if (update.already_applied)
      return;
    // The newest result, or one that no full replacement has overtaken: the
    // latter shows a prefix of the text, so a stream that outpaces the
    // parser still shows its progress. Never an older one than shown.
    const bool current = update.generation == m_generation;
    const bool prefix = update.generation >= m_last_replace_generation;
    if ((!current && !prefix) || update.generation <= m_shown_generation)
      return;
  }

  if (!update.result) {
    m_stream_fade.drop_pending();
    m_error = SharedString(update.result.error().message);
  } else {
    const bool spliced = update.appended && !update.replaced;
    ParsedContent content = std::move(*update.result);
    const std::size_t kept = update.kept_blocks.value_or(0);
    if (update.kept_blocks) {
      const std::size_t new_count = std::min(kept, m_content.document.blocks->size()) + content.document.blocks->size();
      if (spliced && m_last_replace_generation <= m_highlight_generation)
        splice_appended_blocks(kept, new_count);
    }
    keep_list_through_recount(kept, content.document);
    if (update.kept_blocks)
      content.document.blocks = splice_blocks(kept, *content.document.blocks);
    reconcile_highlights(content, update.generation, spliced);
    show_content(std::move(content), update.generation, cx.app().background_executor().now());
    m_appended = update.appended;
    if (update.replaced && m_list_state.len() > 0)
      m_list_state.remeasure_items_with_scroll_anchor(0, m_list_state.len());
  }
  if (!update.appended && !m_window_selection)
    clear_selection(cx.app());
  cx.notify();
}

void TextViewState::reconcile_highlights(const ParsedContent& next, std::uint64_t generation, bool append) {
  m_highlight_generation = generation;
  m_index_cell = std::make_shared<const RenderedIndexCell>();
  if (!m_range_highlights && !m_pending_reveal)
    return;
  const LeafRemap remap(m_content.document.source.view(), previous_blocks(), next.document.source.view(),
                        *next.document.blocks, append);
  if (m_range_highlights)
    m_range_highlights = m_range_highlights->remap(remap);
  if (m_pending_reveal) {
    std::optional<PendingReveal> kept = std::move(*m_pending_reveal).remap(remap);
    m_pending_reveal = std::move(kept);
  }
}

BlockList TextViewState::previous_blocks() const {
  const std::vector<BlockNode>& shown = *m_content.document.blocks;
  if (!m_spliced_kept)
    return BlockList(shown);
  return BlockList(std::span<const BlockNode>(shown).first(std::min(*m_spliced_kept, shown.size())), m_replaced_tail);
}

void TextViewState::show_content(ParsedContent content, std::uint64_t generation, Instant now) {
  m_stream_fade.record(previous_blocks(), *content.document.blocks, now);
  m_spliced_kept.reset();
  m_replaced_tail.clear();
  m_content = std::move(content);
  m_error.reset();
  m_shown_generation = std::max(m_shown_generation, generation);
}

void TextViewState::clear_selection(App& app) {
  m_style_changed = false;
  m_all_selected = false;
  m_multi_click.reset();
  m_selected_text_override.reset();
  m_window_selection = false;
  m_auto_scroll.stop();
  for (const BlockNode& block : *m_content.document.blocks)
    block.clear_selection();
  m_selection_adapter.handle().set_local_selection(false, app);
}

RenderedText TextViewState::rendered_text() const {
  return RenderedText{m_content.document.source, m_content.document.blocks, m_index_cell};
}

std::expected<void, UnresolvedHighlight> TextViewState::set_range_highlights(
    std::span<const RangeHighlight> highlights, Context<TextViewState>& cx) {
  auto frame = RangeHighlightFrame::make(rendered_text(), highlights);
  if (!frame)
    return std::unexpected(frame.error());
  m_range_highlights = std::move(*frame);
  cx.notify();
  return {};
}

void TextViewState::clear_range_highlights(Context<TextViewState>& cx) {
  if (!m_range_highlights)
    return;
  m_range_highlights.reset();
  cx.notify();
}

void TextViewState::reveal(RevealTarget target, Context<TextViewState>& cx) {
  m_pending_reveal.emplace(target, cx.app().background_executor().now());
  cx.notify();
}

void TextViewState::set_style(std::shared_ptr<const TextViewStyle> style) {
  if (!style)
    return;
  m_style = std::move(style);
  ++m_content_epoch;
}

void TextViewState::set_element_text(const SharedString& text, Context<TextViewState>& cx) {
  // A handed-over string is compared by its storage; a short one is stored
  // inline in each copy, so its bytes stand for its identity.
  constexpr std::size_t k_inline_compare = 64;
  if (m_element_text && m_element_text->size() == text.size() && m_text.size() == text.size() &&
      (m_element_text->data() == text.data() ||
       (text.size() <= k_inline_compare && m_element_text->view() == text.view())))
    return;
  m_element_text = text;
  set_text(text.view(), cx);
}

void TextViewState::on_action_select_all(Context<TextViewState>& cx) {
  if (!m_selectable) {
    cx.app().set_propagate_event(true);
    return;
  }
  select_all(cx);
}

void init(App& app) {
  app.bind_keys({
      KeyBinding("ctrl-c", input::Copy(), "TextView"),
      KeyBinding("ctrl-a", input::SelectAll(), "TextView"),
  });
}

}  // namespace fendrel_base::text::state
