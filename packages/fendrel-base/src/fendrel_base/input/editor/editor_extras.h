// The code editor's extra state beside its text: the completion and
// code-action menus, the language-server record with its document colours
// and semantic tokens and the requests that fetch them, the inline
// completion, the hover state and the decoration collections; and the two
// actions the editor adds to its element.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "fendrel/action/action.h"
#include "fendrel/color/hsla.h"
#include "fendrel/executor/instant.h"
#include "fendrel/executor/task.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel/style/highlight.h"
#include "fendrel_base/input/actions.h"
#include "fendrel_base/input/base/rope.h"
#include "fendrel_base/input/base/rope_ext.h"
#include "fendrel_base/input/editor/decorations.h"

namespace fendrel {
class App;
class Window;
template <class T>
class Context;
}  // namespace fendrel

namespace fendrel_base::input {

struct EditorMode;
template <class Mode>
class InputBaseState;
class HighlightStyleResolver;

// ---------------------------------------------------------------------------
// Language-server records, as far as the editor reads them. Plain values.

struct LspRange {
  Position start;
  Position end;

  friend bool operator==(const LspRange&, const LspRange&) = default;
};

// Components nominally in 0..1; not clamped.
struct LspColor {
  float red = 0;
  float green = 0;
  float blue = 0;
  float alpha = 0;
};

struct ColorInformation {
  LspRange range;
  LspColor color;
};

struct SemanticTokensLegend {
  std::vector<std::string> token_types;
  std::vector<std::string> token_modifiers;
};

// `data` holds groups of five numbers: line delta, start delta, length,
// type index and modifier bits.
struct SemanticTokens {
  std::optional<std::string> result_id;
  std::vector<std::uint32_t> data;
};

struct LocationLink {
  std::optional<LspRange> origin_selection_range;
  std::string target_uri;
  LspRange target_range;
  LspRange target_selection_range;
};

// Whether `a` comes before `b`: line first, then character.
constexpr bool position_before(const Position& a, const Position& b) {
  return a.line != b.line ? a.line < b.line : a.character < b.character;
}

// The colour of a language server as hue (a fraction of a turn),
// saturation, lightness and alpha.
fendrel::Hsla hsla_from_lsp_color(const LspColor& color);

// One coloured range of the text, in language-server positions.
struct DocumentColor {
  LspRange range;
  fendrel::Hsla color;

  friend bool operator==(const DocumentColor&, const DocumentColor&) = default;
};

// One classified range of the text, named by the legend's type name.
struct SemanticToken {
  LspRange range;
  fendrel::SharedString type;

  friend bool operator==(const SemanticToken&, const SemanticToken&) = default;
};

// The colours of a reply, converted and sorted by start (stably, so equal
// starts keep the reply's order).
std::vector<DocumentColor> document_colors_from_response(std::span<const ColorInformation> reply);
// The relative encoding of `tokens` as absolute ranges named by the legend,
// sorted by start (stably). Groups whose type index is outside the legend
// are dropped, but their deltas still count; a trailing partial group is
// ignored. Positions wrap as unsigned 32-bit numbers.
std::vector<SemanticToken> decode_semantic_tokens(const SemanticTokens& tokens, const SemanticTokensLegend& legend);

// ---------------------------------------------------------------------------
// Sources of language-server results. Main-thread-only; nothing here
// installs one.

// Gives the colours that the text names.
class DocumentColorProvider {
 public:
  virtual ~DocumentColorProvider();
  virtual fendrel::Task<base::Result<std::vector<ColorInformation>>> document_colors(const Rope& text,
                                                                                      fendrel::Window& window,
                                                                                      fendrel::App& app) = 0;
};

// Classifies ranges of the text by token type.
class SemanticTokenProvider {
 public:
  virtual ~SemanticTokenProvider();
  virtual SemanticTokensLegend legend() const = 0;
  // The tokens of `range` of `text` (the editor always asks for the whole
  // text).
  virtual fendrel::Task<base::Result<SemanticTokens>> semantic_tokens(const Rope& text, fendrel::ByteRange range,
                                                                      fendrel::Window& window, fendrel::App& app) = 0;
};

// The other sources are declared for their slots only: the features that
// ask them arrive later, and until then none can be installed usefully.
class CompletionProvider {
 public:
  virtual ~CompletionProvider();
};
class HoverProvider {
 public:
  virtual ~HoverProvider();
};
class DefinitionProvider {
 public:
  virtual ~DefinitionProvider();
};
class CodeActionProvider {
 public:
  virtual ~CodeActionProvider();
};
// Opens a definition's location on the owner's behalf.
class ShowDocumentHandler {
 public:
  virtual ~ShowDocumentHandler();
};

// ---------------------------------------------------------------------------
// The language-server record of one code editor. Main-thread-only.

struct Lsp {
  // A finished task: the state of every request slot when nothing runs.
  static fendrel::Task<base::Result<void>> finished_request() {
    return fendrel::Task<base::Result<void>>::ready(base::Result<void>{});
  }

  fendrel::Task<base::Result<void>> hover_task = finished_request();
  fendrel::Task<base::Result<void>> definition_task = finished_request();
  std::vector<std::shared_ptr<CodeActionProvider>> code_action_providers;
  // Both sorted by start; read against the current text at every paint.
  std::vector<DocumentColor> document_colors;
  std::vector<SemanticToken> semantic_tokens;
  // Storing a new task drops, and so cancels, the one it replaces.
  fendrel::Task<void> document_colors_task = fendrel::Task<void>::ready();
  fendrel::Task<void> semantic_tokens_task = fendrel::Task<void>::ready();
  std::shared_ptr<CompletionProvider> completion_provider;
  std::shared_ptr<HoverProvider> hover_provider;
  std::shared_ptr<DefinitionProvider> definition_provider;
  std::shared_ptr<DocumentColorProvider> document_color_provider;
  std::shared_ptr<SemanticTokenProvider> semantic_token_provider;
  std::shared_ptr<ShowDocumentHandler> show_document_handler;
  fendrel::Pixels completion_menu_limit = fendrel::px(320);
  // How long a refresh waits before it asks, so that a burst of edits asks
  // once, for the text after the last of them.
  fendrel::Duration refresh_delay = std::chrono::milliseconds(100);

  // Empties both result lists and cancels the four requests. Does not
  // notify: its callers do.
  void reset();
};

// ---------------------------------------------------------------------------
// Menus, inline completion and hover. Until the features that open them
// arrive these stay in their closed, empty states.

struct ContextMenuContent {
  bool completion_open = false;
  bool code_actions_open = false;

  bool is_open() const { return completion_open || code_actions_open; }
};

// The ghost text shown after the caret, and its running request.
struct InlineCompletion {
  std::optional<std::string> text;
  fendrel::Task<void> task = fendrel::Task<void>::ready();

  bool is_shown() const { return text.has_value(); }
  // Drops the ghost text and cancels its request.
  void clear();
};

struct HoverPopoverState {};

// The definition links of the symbol under the pointer, for the range of
// text they belong to; nothing is shown while `links` is empty.
struct HoverDefinition {
  fendrel::ByteRange range;
  std::shared_ptr<const std::vector<LocationLink>> links = std::make_shared<const std::vector<LocationLink>>();

  bool is_shown() const { return !links->empty(); }
  // Keeps readers of the old list safe: they hold their own handle.
  void clear();
};

// ---------------------------------------------------------------------------
// The code editor's extra state. Main-thread-only; one per code editor.

struct EditorExtras {
  ContextMenuContent context_menu;
  Lsp lsp;
  // The running completion or code-action menu request.
  fendrel::Task<void> menu_task = fendrel::Task<void>::ready();
  InlineCompletion inline_completion;
  std::optional<HoverPopoverState> hover_popover;
  HoverDefinition hover_definition;
  DecorationCollections<TextDecoration> text_decorations;
  DecorationCollections<RangeDecoration> range_decorations;

  // Closes both menus, cancels their request and clears the inline
  // completion. Does not notify.
  void close_menus();

  // One read-only view per text-decoration collection, by ascending id.
  std::vector<std::span<const TextDecoration>> decoration_layers() const;
  // The styles of the semantic tokens that overlap `range` of `text`, in
  // token order; tokens the resolver has no style for, and tokens whose
  // range is empty or inverted in `text`, give nothing. Looks only at the
  // tokens around `range`.
  std::vector<std::pair<fendrel::ByteRange, fendrel::HighlightStyle>> semantic_token_styles(
      const Rope& text, fendrel::ByteRange range, const HighlightStyleResolver& resolver) const;
};

// The extra state of single-line inputs and text areas: nothing, so no
// layers and no styles.
struct NoExtras {
  std::vector<std::span<const TextDecoration>> decoration_layers() const { return {}; }
  std::vector<std::pair<fendrel::ByteRange, fendrel::HighlightStyle>> semantic_token_styles(
      const Rope&, fendrel::ByteRange, const HighlightStyleResolver&) const {
    return {};
  }
};

// Starts the colour and token requests for the editor's current text, each
// only when its source is installed; each replaces (cancels) the request
// it finds. A running request holds the editor strongly.
void refresh_language_features(InputBaseState<EditorMode>& state, fendrel::Window& window,
                               fendrel::Context<InputBaseState<EditorMode>>& cx);

}  // namespace fendrel_base::input
