// The code editor's language sources and its language-server state: the
// source interfaces an embedder implements, the record `Lsp` that holds the
// sources, the request slots and the decoded colours and tokens, and the
// menu, inline-completion and hover records the editor shows from.
//
// Every request has one slot, a task handle: storing a new task drops, and
// so cancels, the one it replaces, so only the newest request of a kind can
// change the editor. The menu request (completion and code actions) is
// `EditorExtras::menu_task`; the inline-completion request is
// `InlineCompletion::task`; the hover and hover-definition requests share
// `Lsp::hover_task`; go to definition, colours and tokens have theirs in
// `Lsp`. Main-thread-only; nothing here installs a source.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "fendrel/action/action.h"
#include "fendrel/color/hsla.h"
#include "fendrel/executor/instant.h"
#include "fendrel/executor/task.h"
#include "fendrel/geometry/bounds.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel/window/hitbox.h"
#include "fendrel_base/input/base/rope.h"
#include "fendrel_base/input/editor/lsp/records.h"

namespace fendrel {
class App;
class Window;
template <class T>
class Context;
template <class T>
class Entity;
struct MouseDownEvent;
}  // namespace fendrel

namespace fendrel_base::input {

struct EditorMode;
template <class Mode>
class InputBaseState;

// ---------------------------------------------------------------------------
// Decoded colours and tokens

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
// Sources

// Completion while typing and the ghost-text suggestion at the caret.
class CompletionProvider {
 public:
  virtual ~CompletionProvider();
  // The items for the caret at `offset` of `text`.
  virtual fendrel::Task<base::Result<CompletionResponse>> completions(const Rope& text, std::size_t offset,
                                                                      CompletionContext context,
                                                                      fendrel::Window& window, fendrel::App& app) = 0;
  // Suggestions to show as ghost text at `offset` of `text`.
  virtual fendrel::Task<base::Result<InlineCompletionResponse>> inline_completion(const Rope& text,
                                                                                 std::size_t offset,
                                                                                 InlineCompletionContext context,
                                                                                 fendrel::Window& window,
                                                                                 fendrel::App& app) = 0;
  // How long after a typed change the ghost-text request is made.
  virtual fendrel::Duration inline_completion_debounce() const = 0;
  // Whether `text`, just typed so that it ends at `offset`, starts or
  // continues a completion.
  virtual bool is_completion_trigger(std::size_t offset, std::string_view text, fendrel::App& app) = 0;
};

// Offers actions for a range of the text and carries out the one chosen.
class CodeActionProvider {
 public:
  virtual ~CodeActionProvider();
  // Names the source; a chosen action goes back to the source of this name.
  virtual fendrel::SharedString id() const = 0;
  virtual fendrel::Task<base::Result<std::vector<CodeAction>>> code_actions(
      fendrel::Entity<InputBaseState<EditorMode>> editor, fendrel::ByteRange range, fendrel::Window& window,
      fendrel::App& app) = 0;
  // Carries the action out; the editor reads nothing of it.
  virtual fendrel::Task<base::Result<void>> perform_code_action(fendrel::Entity<InputBaseState<EditorMode>> editor,
                                                                CodeAction action, bool push_to_history,
                                                                fendrel::Window& window, fendrel::App& app) = 0;
};

// Hover text for the symbol at an offset.
class HoverProvider {
 public:
  virtual ~HoverProvider();
  virtual fendrel::Task<base::Result<std::optional<Hover>>> hover(const Rope& text, std::size_t offset,
                                                                  fendrel::Window& window, fendrel::App& app) = 0;
};

// Where the symbol at an offset is defined.
class DefinitionProvider {
 public:
  virtual ~DefinitionProvider();
  virtual fendrel::Task<base::Result<std::vector<LocationLink>>> definitions(const Rope& text, std::size_t offset,
                                                                             fendrel::Window& window,
                                                                             fendrel::App& app) = 0;
};

// Opens a definition's location on the owner's behalf; true when it did.
class ShowDocumentHandler {
 public:
  virtual ~ShowDocumentHandler();
  virtual bool show_document(const ShowDocumentParams& params, fendrel::Window& window, fendrel::App& app) = 0;
};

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

// ---------------------------------------------------------------------------
// The language-server record of one code editor

struct Lsp {
  // A finished task: the state of every request slot when nothing runs.
  static fendrel::Task<base::Result<void>> finished_request() {
    return fendrel::Task<base::Result<void>>::ready(base::Result<void>{});
  }

  // The hover and hover-definition requests, replacing each other.
  fendrel::Task<base::Result<void>> hover_task = finished_request();
  // The go-to-definition action's request.
  fendrel::Task<base::Result<void>> definition_task = finished_request();
  // In registration order; a chosen action goes back by provider id.
  std::vector<std::shared_ptr<CodeActionProvider>> code_action_providers;
  // Both sorted by start; read against the current text at every paint.
  std::vector<DocumentColor> document_colors;
  std::vector<SemanticToken> semantic_tokens;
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

  // Empties both result lists and cancels the hover, definition, colour and
  // token requests. Does not notify: its callers do.
  void reset();
};

// ---------------------------------------------------------------------------
// Menus, inline completion and hover

// Which menu a routed key goes to.
enum class InputOverlayKind : std::uint8_t { Completion = 0, CodeActions = 1 };

// Forwards a navigation key to the open menu of `kind`; true when the menu
// took it. The host that shows the menus installs it.
using MenuActionHandler =
    std::function<bool(InputOverlayKind kind, const fendrel::Action& action, fendrel::Window& window, fendrel::App& app)>;

// One offered code action and the source that offered it.
struct CodeActionItem {
  CodeAction action;
  fendrel::SharedString provider_id;

  friend bool operator==(const CodeActionItem&, const CodeActionItem&) = default;
};

// The code-action menu's items; the revision counts every change of the
// items or of the open flag, so that a menu can tell a new list from one it
// showed.
struct CodeActionMenuState {
  std::vector<CodeActionItem> items;
  std::uint64_t revision = 0;
};

// The state of the completion and code-action menus.
struct ContextMenuContent {
  // Where the word being completed starts; absent outside a completion.
  std::optional<std::size_t> trigger_offset;
  // The trimmed text from `trigger_offset` to the caret at the last request.
  std::string query;
  std::vector<CompletionItem> items;
  // Counts every change of `items` or `completion_open`.
  std::uint64_t revision = 0;
  bool completion_open = false;
  CodeActionMenuState code_actions;
  bool code_actions_open = false;

  bool is_open() const { return completion_open || code_actions_open; }
};

// The ghost text shown after the caret, and its running request.
struct InlineCompletion {
  // The shown suggestion's text; absent while none is shown.
  std::optional<std::string> text;
  fendrel::Task<void> task = fendrel::Task<void>::ready();

  bool is_shown() const { return text.has_value(); }
  // Drops the ghost text and cancels its request.
  void clear();
};

// The hover shown for the text under the pointer.
struct HoverPopoverState {
  // The answer as received.
  Hover hover;
  // What it belongs to: the answer's range in the text it arrived for,
  // else the word under the pointer when it was asked for. Later edits may
  // leave it past the text, so it is clamped before each use.
  fendrel::ByteRange range;
  // Where the popover showing it was last drawn, in window coordinates;
  // none before its first frame or while it draws nothing. A move over it
  // keeps the hover, although the popover may reach past the text.
  std::optional<fendrel::Bounds<fendrel::Pixels>> popover_bounds;
};

// The definition links of the symbol under the pointer, for the range of
// text they belong to; nothing is shown while `links` is empty.
struct HoverDefinition {
  // Clamped to the current text before each use, as the hover's range.
  fendrel::ByteRange range;
  std::shared_ptr<const std::vector<LocationLink>> links = std::make_shared<const std::vector<LocationLink>>();

  bool is_shown() const { return !links->empty(); }
  // Keeps readers of the old list safe: they hold their own handle.
  void clear();
  // Clears, then shows `found` for start..end in a new list.
  void update(std::size_t start, std::size_t end, std::vector<LocationLink> found);
};

// ---------------------------------------------------------------------------
// Requests

// Starts the colour request for the editor's current text when a colour
// source is installed, replacing (cancelling) the one it finds. A running
// request holds the editor strongly.
void update_document_colors(InputBaseState<EditorMode>& state, fendrel::Window& window,
                            fendrel::Context<InputBaseState<EditorMode>>& cx);
// The same for the semantic tokens.
void update_semantic_tokens(InputBaseState<EditorMode>& state, fendrel::Window& window,
                            fendrel::Context<InputBaseState<EditorMode>>& cx);

// ---------------------------------------------------------------------------
// Hover and go to definition. Each does nothing without its source.

// Whether `offset` lies in `range` (start inclusive, end exclusive) as
// `range` stands in `text` now.
bool range_holds(const Rope& text, fendrel::ByteRange range, std::size_t offset);
// A target is a web address when its scheme is exactly "http" or "https".
bool is_web_address(std::string_view uri);

// The pointer rests at `offset` without a modifier: asks for the hover of
// the word there, after 150 ms when nothing is shown yet and at once when
// a hover is shown; nothing while the pointer stays inside the shown
// hover's range or the mouse selects. Replaces the hover or definition
// request.
void handle_hover_popover(InputBaseState<EditorMode>& state, std::size_t offset, fendrel::Window& window,
                          fendrel::Context<InputBaseState<EditorMode>>& cx);
// Drops the hover and the definition link with their request; notifies
// when either was shown.
void hide_hover(InputBaseState<EditorMode>& state, fendrel::Context<InputBaseState<EditorMode>>& cx);

// Control held at `offset`: asks at once for the definitions of the symbol
// there unless the shown link already covers it, replacing the hover or
// definition request. An answer with links shows the first link's origin
// range (else the word) as a link; an empty one clears it.
void handle_hover_definition(InputBaseState<EditorMode>& state, std::size_t offset, fendrel::Window& window,
                             fendrel::Context<InputBaseState<EditorMode>>& cx);
// A press with control (not alt) inside the shown link follows its first
// location; whether it did, so that the press does nothing else.
bool handle_click_hover_definition(InputBaseState<EditorMode>& state, const fendrel::MouseDownEvent& event,
                                   std::size_t offset, fendrel::Window& window,
                                   fendrel::Context<InputBaseState<EditorMode>>& cx);
// The shown link's hitbox over the last frame's layout, inserted into the
// window; none without a link or a layout.
std::optional<fendrel::Hitbox> hover_definition_hitbox(const InputBaseState<EditorMode>& state,
                                                       fendrel::Window& window);
// "input::GoToDefinition": asks for the definitions at the caret and
// follows the first one when the caret, the text and the focus are still as
// they were; losing the focus cancels the request.
void on_action_go_to_definition(InputBaseState<EditorMode>& state, fendrel::Window& window,
                                fendrel::Context<InputBaseState<EditorMode>>& cx);
// Follows one location: the owner's handler first; else a web address
// opens as a clicked link would, and any other target is selected in this
// editor's own text.
void go_to_definition(InputBaseState<EditorMode>& state, const LocationLink& link, fendrel::Window& window,
                      fendrel::Context<InputBaseState<EditorMode>>& cx);

}  // namespace fendrel_base::input
