// The code editor's extra state beside its text: the completion and
// code-action menus, the language-server record (lsp/lsp.h), the inline
// completion, the hover state and the decoration collections.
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
#include "fendrel_base/input/editor/lsp/lsp.h"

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

  // The host's forwarding of navigation keys to the shown menu; none
  // routes nothing.
  std::shared_ptr<const MenuActionHandler> menu_action_handler;

  // Both menus hidden, each revision counting the change; the completion
  // in progress stays, so that the next typed key continues it.
  void hide_menus();
  // Hides both menus and ends the completion in progress: its start and
  // query are forgotten.
  void end_completion();
  // Ends the completion, cancels the menu request and clears the inline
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
