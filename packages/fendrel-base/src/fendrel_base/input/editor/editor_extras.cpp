// The code editor's extra state, its colour and token requests and the
// readings its text element paints from (editor_extras.h).
#include "fendrel_base/input/editor/editor_extras.h"

#include <algorithm>
#include <cmath>

#include "fendrel/app/app.h"
#include "fendrel/app/async_context.h"
#include "fendrel/window/window.h"
#include "fendrel_base/input/base/state.h"
#include "fendrel_base/input/editor/language.h"

namespace fendrel_base::input {

using fendrel::App;
using fendrel::ByteRange;
using fendrel::Window;

namespace {

using EditorState = InputBaseState<EditorMode>;

// A larger colour reply is taken for a misbehaving server and ignored.
constexpr std::size_t k_max_document_colors = 10'000;

// Waits, asks the colour source inside the window, and takes the reply into
// the editor when it changes the list. Every way out before the last step
// (a gone window or application, a failed reply, one too large) changes
// nothing. The frame holds `input` strongly until the job ends.
fendrel::Task<void> document_colors_job(fendrel::Entity<EditorState> input, Rope snapshot,
                                        std::shared_ptr<DocumentColorProvider> provider,
                                        fendrel::AsyncWindowContext async, fendrel::Duration delay) {
  co_await async.app().background_executor().timer(delay);
  auto asked = async.update([&](fendrel::AnyView&, Window& window, App& app) {
    return provider->document_colors(snapshot, window, app);
  });
  if (!asked)
    co_return;
  fendrel::Task<base::Result<std::vector<ColorInformation>>> request = std::move(*asked);
  base::Result<std::vector<ColorInformation>> reply = co_await std::move(request);
  if (!reply || reply->size() > k_max_document_colors)
    co_return;
  std::vector<DocumentColor> colors = document_colors_from_response(*reply);
  base::Result<void> applied = async.app().update([&](App& app) {
    app.update_entity(input, [&](EditorState& state, fendrel::Context<EditorState>& cx) {
      std::vector<DocumentColor>& stored = state.extras().lsp.document_colors;
      if (stored == colors)
        return;
      stored = std::move(colors);
      cx.notify();
    });
  });
  static_cast<void>(applied);
}

// The same for the semantic tokens, decoded with the legend that the source
// gave when the refresh started.
fendrel::Task<void> semantic_tokens_job(fendrel::Entity<EditorState> input, Rope snapshot,
                                        std::shared_ptr<SemanticTokenProvider> provider, SemanticTokensLegend legend,
                                        fendrel::AsyncWindowContext async, fendrel::Duration delay) {
  co_await async.app().background_executor().timer(delay);
  auto asked = async.update([&](fendrel::AnyView&, Window& window, App& app) {
    return provider->semantic_tokens(snapshot, ByteRange{0, snapshot.len()}, window, app);
  });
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
      if (stored == tokens)
        return;
      stored = std::move(tokens);
      cx.notify();
    });
  });
  static_cast<void>(applied);
}

}  // namespace

// ---------------------------------------------------------------------------
// Records

fendrel::Hsla hsla_from_lsp_color(const LspColor& color) {
  const float max = std::max({color.red, color.green, color.blue});
  const float min = std::min({color.red, color.green, color.blue});
  const float lightness = (max + min) / 2;
  const float d = max - min;
  float saturation = 0;
  if (lightness != 0 && lightness != 1)
    saturation = lightness < 0.5F ? d / (2 * lightness) : d / (2 - 2 * lightness);
  float hue = 0;
  if (d != 0) {
    if (max == color.red) {
      hue = std::fmod((color.green - color.blue) / d, 6.0F);
      if (hue < 0)
        hue += 6;
      hue /= 6;
    } else if (max == color.green) {
      hue = ((color.blue - color.red) / d + 2) / 6;
    } else {
      hue = ((color.red - color.green) / d + 4) / 6;
    }
  }
  return fendrel::hsla(hue, saturation, lightness, color.alpha);
}

std::vector<DocumentColor> document_colors_from_response(std::span<const ColorInformation> reply) {
  std::vector<DocumentColor> colors;
  colors.reserve(reply.size());
  for (const ColorInformation& info : reply)
    colors.push_back({info.range, hsla_from_lsp_color(info.color)});
  std::ranges::stable_sort(colors, [](const DocumentColor& a, const DocumentColor& b) {
    return position_before(a.range.start, b.range.start);
  });
  return colors;
}

std::vector<SemanticToken> decode_semantic_tokens(const SemanticTokens& tokens, const SemanticTokensLegend& legend) {
  std::vector<fendrel::SharedString> names;
  names.reserve(legend.token_types.size());
  for (const std::string& type : legend.token_types)
    names.emplace_back(type);
  std::vector<SemanticToken> out;
  std::uint32_t line = 0;
  std::uint32_t start = 0;
  const std::span<const std::uint32_t> data = tokens.data;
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
    if (type >= names.size())
      continue;
    const std::uint32_t end = start + length;
    out.push_back({LspRange{{line, start}, {line, end}}, names[type]});
  }
  std::ranges::stable_sort(out, [](const SemanticToken& a, const SemanticToken& b) {
    return position_before(a.range.start, b.range.start);
  });
  return out;
}

DocumentColorProvider::~DocumentColorProvider() = default;
SemanticTokenProvider::~SemanticTokenProvider() = default;
CompletionProvider::~CompletionProvider() = default;
HoverProvider::~HoverProvider() = default;
DefinitionProvider::~DefinitionProvider() = default;
CodeActionProvider::~CodeActionProvider() = default;
ShowDocumentHandler::~ShowDocumentHandler() = default;

void Lsp::reset() {
  document_colors.clear();
  semantic_tokens.clear();
  hover_task = finished_request();
  definition_task = finished_request();
  document_colors_task = fendrel::Task<void>::ready();
  semantic_tokens_task = fendrel::Task<void>::ready();
}

void InlineCompletion::clear() {
  text.reset();
  task = fendrel::Task<void>::ready();
}

void HoverDefinition::clear() {
  range = {};
  links = std::make_shared<const std::vector<LocationLink>>();
}

// ---------------------------------------------------------------------------
// The extras

void EditorExtras::close_menus() {
  context_menu = {};
  menu_task = fendrel::Task<void>::ready();
  inline_completion.clear();
}

std::vector<std::span<const TextDecoration>> EditorExtras::decoration_layers() const {
  return text_decorations.layers();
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
  for (auto it = lo; it != hi; ++it) {
    const std::size_t start = position_to_offset(text, it->range.start);
    const std::size_t end = position_to_offset(text, it->range.end);
    if (start >= end || start >= range.end || end <= range.start)
      continue;
    if (std::optional<fendrel::HighlightStyle> style = resolver.style(it->type.view()))
      out.emplace_back(ByteRange{start, end}, *style);
  }
  return out;
}

// ---------------------------------------------------------------------------
// Requests

void refresh_language_features(EditorState& state, Window& window, fendrel::Context<EditorState>& cx) {
  Lsp& lsp = state.extras().lsp;
  if (!lsp.document_color_provider && !lsp.semantic_token_provider)
    return;
  const Rope snapshot = state.text();
  if (lsp.document_color_provider) {
    lsp.document_colors_task =
        cx.spawn_in(window, [input = cx.entity(), snapshot, provider = lsp.document_color_provider,
                             delay = lsp.refresh_delay](fendrel::WeakEntity<EditorState>,
                                                        fendrel::AsyncWindowContext& async) {
          return document_colors_job(input, snapshot, provider, async, delay);
        });
  }
  if (lsp.semantic_token_provider) {
    SemanticTokensLegend legend = lsp.semantic_token_provider->legend();
    lsp.semantic_tokens_task =
        cx.spawn_in(window, [input = cx.entity(), snapshot, provider = lsp.semantic_token_provider,
                             legend = std::move(legend), delay = lsp.refresh_delay](
                                fendrel::WeakEntity<EditorState>, fendrel::AsyncWindowContext& async) {
          return semantic_tokens_job(input, snapshot, provider, legend, async, delay);
        });
  }
}

}  // namespace fendrel_base::input
