// The code editor's semantic tokens: the decoding of the language server's
// relative encoding, the request that fetches them and the styles the text
// element paints from (lsp.h, editor_extras.h).
#include <algorithm>
#include <cstdint>
#include <optional>

#include "fendrel/app/app.h"
#include "fendrel/app/async_context.h"
#include "fendrel/window/window.h"
#include "fendrel_base/input/base/state.h"
#include "fendrel_base/input/editor/editor_extras.h"
#include "fendrel_base/input/editor/language.h"
#include "fendrel_base/input/editor/lsp/lsp.h"

namespace fendrel_base::input {

using fendrel::App;
using fendrel::ByteRange;
using fendrel::Window;

namespace {

using EditorState = InputBaseState<EditorMode>;

// The same for the semantic tokens, decoded with the legend that the source
// gave when the refresh started.
fendrel::Task<void> semantic_tokens_job(fendrel::Entity<EditorState> input, Rope snapshot,
                                        std::shared_ptr<SemanticTokenProvider> provider, SemanticTokensLegend legend,
                                        fendrel::AsyncWindowContext async, fendrel::Duration delay) {
  // The wait comes before the request, so the provider is not asked until the delay has passed.
  co_await async.app().background_executor().timer(delay);
  auto asked = async.update([&](fendrel::AnyView&, Window& window, App& app) {
    return provider->semantic_tokens(snapshot, ByteRange{0, snapshot.len()}, window, app);
  });
  // If the window update fails there is no request to wait for, and the tokens stored earlier stay
  // as they are. A failed reply below ends the same way.
  if (!asked)
    co_return;
  fendrel::Task<base::Result<SemanticTokens>> request = std::move(*asked);
  base::Result<SemanticTokens> reply = co_await std::move(request);
  if (!reply)
    co_return;
  std::vector<SemanticToken> tokens = decode_semantic_tokens(*reply, legend);
  base::Result<void> applied = async.app().update([&](App& app) {
    app.update_entity(input, [&](EditorState& state, fendrel::Context<EditorState>& cx) {
      std::vector<SemanticToken>& stored = state.extras().lsp.semantic_tokens;
      // An unchanged answer returns before notify, so a refresh that brings nothing new does not
      // announce a change.
      if (stored == tokens)
        return;
      stored = std::move(tokens);
      cx.notify();
    });
  });
  static_cast<void>(applied);
}

}  // namespace

std::vector<SemanticToken> decode_semantic_tokens(const SemanticTokens& tokens, const SemanticTokensLegend& legend) {
  std::vector<fendrel::SharedString> names;
  names.reserve(legend.token_types.size());
  for (const std::string& type : legend.token_types)
    names.emplace_back(type);
  std::vector<SemanticToken> out;
  out.reserve(tokens.data.size() / 5);
  std::uint32_t line = 0;
  std::uint32_t start = 0;
  const std::span<const std::uint32_t> data = tokens.data;
  // Only whole groups of five are read: with 12 numbers, two tokens come out and the last two
  // numbers are ignored.
  for (std::size_t at = 0; at + 5 <= data.size(); at += 5) {
    const std::uint32_t delta_line = data[at];
    const std::uint32_t delta_start = data[at + 1];
    const std::uint32_t length = data[at + 2];
    const std::uint32_t type = data[at + 3];
    if (delta_line != 0) {
      line += delta_line;
      start = delta_start;
    } else {
      start += delta_start;
    }
    // An index outside the legend drops the token only after line and start have moved on, because
    // the next group is relative to this one even when it is not kept.
    if (type >= names.size())
      continue;
    const std::uint32_t end = start + length;
    out.push_back({LspRange{{line, start}, {line, end}}, names[type]});
  }
  // The relative encoding only goes forward unless a position wraps, so
  // the list is nearly always sorted already.
  const auto by_start = [](const SemanticToken& a, const SemanticToken& b) {
    return position_before(a.range.start, b.range.start);
  };
  // semantic_token_styles searches this list by bisection, so it must be ordered by start. The
  // stable sort keeps tokens with equal starts in the order they were sent.
  if (!std::ranges::is_sorted(out, by_start))
    std::ranges::stable_sort(out, by_start);
  return out;
}

std::vector<std::pair<ByteRange, fendrel::HighlightStyle>> EditorExtras::semantic_token_styles(
    const Rope& text, ByteRange range, const HighlightStyleResolver& resolver) const {
  std::vector<std::pair<ByteRange, fendrel::HighlightStyle>> out;
  const std::vector<SemanticToken>& tokens = lsp.semantic_tokens;
  if (tokens.empty())
    return out;
  const Position first = offset_to_position(text, range.start);
  const Position last = offset_to_position(text, range.end);
  // Tokens of earlier lines cannot reach into the range: a token never
  // spans lines.
  const auto lo = std::ranges::partition_point(tokens, [&](const SemanticToken& t) {
    return t.range.start.line < first.line;
  });
  const auto hi = std::ranges::partition_point(
      lo, tokens.end(), [&](const SemanticToken& t) { return position_before(t.range.start, last); });
  // The tokens come line by line: each line is measured once, and on a line
  // of one-byte characters a character is a byte.
  struct Line {
    std::uint32_t index = 0;
    std::size_t start = 0;
    std::size_t chars = 0;
    std::size_t first_char = 0;
    bool ascii = false;
  };
  std::optional<Line> line;
  // A line past the end of the text maps both ends of a token to the text's length, which makes it
  // empty, and the loop below skips it.
  const auto offset_of = [&](const Position& at) {
    if (at.line >= text.line_count())
      return text.len();
    if (!line || line->index != at.line) {
      const std::size_t start = text.line_start(at.line);
      const std::size_t end = line_end_offset(text, at.line);
      const std::size_t first_char = text.offset_to_char_index(start);
      const std::size_t chars = text.offset_to_char_index(end) - first_char;
      // Equal character and byte counts mean that every character on the line takes one byte. A
      // line holding "é" has more bytes than characters and takes the slower lookup.
      line = Line{at.line, start, chars, first_char, chars == end - start};
    }
    // The tokens were computed for an earlier snapshot, so the line may be shorter by now.
    // Clamping keeps a token from running into the next line.
    const std::size_t character = std::min<std::size_t>(at.character, line->chars);
    return line->ascii ? line->start + character : text.char_index_to_offset(line->first_char + character);
  };
  for (auto it = lo; it != hi; ++it) {
    const std::size_t start = offset_of(it->range.start);
    const std::size_t end = offset_of(it->range.end);
    // This drops tokens that clamping made empty and those on the first line that end before the
    // range. Tokens that overlap an edge are kept at full length, so results can extend outside
    // the range.
    if (start >= end || start >= range.end || end <= range.start)
      continue;
    // A type the resolver has no style for adds no entry, so the result can have gaps.
    if (std::optional<fendrel::HighlightStyle> style = resolver.style(it->type.view()))
      out.emplace_back(ByteRange{start, end}, *style);
  }
  return out;
}

void update_semantic_tokens(EditorState& state, Window& window, fendrel::Context<EditorState>& cx) {
  Lsp& lsp = state.extras().lsp;
  if (!lsp.semantic_token_provider)
    return;
  // The legend is read now and travels with the request, so the reply is decoded with the type
  // names in force when the refresh began.
  SemanticTokensLegend legend = lsp.semantic_token_provider->legend();
  lsp.semantic_tokens_task =
      cx.spawn_in(window, [input = cx.entity(), snapshot = state.text(), provider = lsp.semantic_token_provider,
                           legend = std::move(legend), delay = lsp.refresh_delay](
                              fendrel::WeakEntity<EditorState>, fendrel::AsyncWindowContext& async) {
        // The job is a separate coroutine that takes its arguments by value, so they live in its
        // own frame and do not depend on this lambda's captures once it has returned.
        return semantic_tokens_job(input, snapshot, provider, legend, async, delay);
      });
}

}  // namespace fendrel_base::input
